// What the server refuses in the program's steps, with SQL Server's numbers
// and texts; a refused statement changes nothing.
#include <fstream>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

struct FailureCase {
  const char* what;
  std::u16string batch;
  int32_t number;
  std::u16string text;
  int32_t followUp = 0;  // the message SQL Server sends right after, if any
};

const std::u16string kFifty(50, u'x');

std::vector<FailureCase> Cases() {
  return {
      {"existing database", u"CREATE DATABASE \"MyDatabase\" ON (NAME = \"a\", FILENAME = \"C:\\Other.mdf\", SIZE = 2)",
       1801, u"Database 'MyDatabase' already exists. Choose a different database name."},
      {"existing database, other case", u"CREATE DATABASE mydatabase", 1801,
       u"Database 'mydatabase' already exists. Choose a different database name."},
      {"existing file", u"CREATE DATABASE \"Second\" ON (NAME = \"S\", FILENAME = \"C:\\MyDatabase.mdf\", SIZE = 2)",
       5170,
       u"Cannot create file 'C:\\MyDatabase.mdf' because it already exists. Change the file path or the file name, "
       u"and retry the operation.",
       1802},
      {"folder that is a file",
       u"CREATE DATABASE \"Second\" ON (NAME = \"S\", FILENAME = \"C:\\MyDatabase.mdf\\Inside.mdf\", SIZE = 2)", 5133,
       u"Directory lookup for the file \"C:\\MyDatabase.mdf\\Inside.mdf\" failed with the operating system error "
       u"3(The system cannot find the path specified.).",
       1802},
      {"relative path", u"CREATE DATABASE \"Second\" ON (NAME = \"S\", FILENAME = \"Second.mdf\", SIZE = 2)", 5105,
       u"A file activation error occurred. The physical file name 'Second.mdf' may be incorrect. Diagnose and "
       u"correct additional errors, and retry the operation.",
       1802},
      {"path climbing out of its drive",
       u"CREATE DATABASE \"Second\" ON (NAME = \"S\", FILENAME = \"C:\\..\\..\\Second.mdf\", SIZE = 2)", 5105,
       u"A file activation error occurred. The physical file name 'C:\\..\\..\\Second.mdf' may be incorrect. "
       u"Diagnose and correct additional errors, and retry the operation.",
       1802},
      {"empty database name", u"CREATE DATABASE \"\" ON (NAME = \"_dat\", FILENAME = \"C:\\E.mdf\", SIZE = 2)", 1038,
       u"An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. "
       u"For other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Change "
       u"the alias to a valid name."},
      {"missing database", u"USE \"Nowhere\";\r\nSELECT * FROM \"MyTable\"\r\n", 911,
       u"Database 'Nowhere' does not exist. Make sure that the name is entered correctly."},
      {"existing table",
       u"USE \"MyDatabase\";\r\nCREATE TABLE \"MyTable\"\r\n(\r\nId INT IDENTITY(1,1) NOT NULL,\r\n\"A\" "
       u"NVARCHAR(50),\r\n\"B\" NVARCHAR(50),\r\nDate DATETIME,\r\nPRIMARY KEY (Id)\r\n)\r\n",
       2714, u"There is already an object named 'MyTable' in the database."},
      {"repeated column",
       u"USE \"MyDatabase\";\r\nCREATE TABLE \"T2\"\r\n(\r\nId INT IDENTITY(1,1) NOT NULL,\r\n\"Same\" "
       u"NVARCHAR(50),\r\n\"same\" NVARCHAR(50),\r\nDate DATETIME,\r\nPRIMARY KEY (Id)\r\n)\r\n",
       2705, u"Column names in each table must be unique. Column name 'same' in table 'T2' specified more than once."},
      {"column named Id",
       u"USE \"MyDatabase\";\r\nCREATE TABLE \"T2\" (Id INT IDENTITY(1,1) NOT NULL, \"Id\" NVARCHAR(50), \"B\" "
       u"NVARCHAR(50), Date DATETIME, PRIMARY KEY (Id))",
       2705, u"Column names in each table must be unique. Column name 'Id' in table 'T2' specified more than once."},
      {"column named Date",
       u"USE \"MyDatabase\";\r\nCREATE TABLE \"T2\" (Id INT IDENTITY(1,1) NOT NULL, \"A\" NVARCHAR(50), \"Date\" "
       u"NVARCHAR(50), Date DATETIME, PRIMARY KEY (Id))",
       2705, u"Column names in each table must be unique. Column name 'Date' in table 'T2' specified more than once."},
      {"empty column name",
       u"USE \"MyDatabase\";\r\nCREATE TABLE \"T2\" (Id INT IDENTITY(1,1) NOT NULL, \"\" NVARCHAR(50), \"B\" "
       u"NVARCHAR(50), Date DATETIME, PRIMARY KEY (Id))",
       1038,
       u"An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. "
       u"For other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Change "
       u"the alias to a valid name."},
      {"column without type", u"CREATE TABLE T2 (Id INT, Name)", 173,
       u"The definition for column 'Name' must include a data type."},
      {"syntax", u"CREATE TABLE T2 (Id INT,, B INT)", 102, u"Incorrect syntax near ','."},
      {"unknown statement", u"SELECT 1;\nFROBNICATE everything", 102, u"Incorrect syntax near 'FROBNICATE'."},
      {"unknown word first in the batch, read as a procedure", u"FROBNICATE everything", 2812,
       u"Could not find stored procedure 'FROBNICATE'."},
      {"missing table", u"USE \"MyDatabase\";\r\nINSERT INTO \"Nope\"\r\n(\"FirstName\", \"LastName\", Date) VALUES (N'a', N'b', GETDATE())\r\n",
       208, u"Invalid object name 'Nope'."},
      {"missing table in select", u"USE \"MyDatabase\";\r\nSELECT * FROM \"Nope\"\r\n", 208,
       u"Invalid object name 'Nope'."},
      {"unknown column", u"USE \"MyDatabase\";\r\nINSERT INTO \"MyTable\"\r\n(\"Given\", \"LastName\", Date) VALUES (N'a', N'b', GETDATE())\r\n",
       207, u"Invalid column name 'Given'."},
      {"value longer than the column",
       u"USE \"MyDatabase\";\r\nINSERT INTO \"MyTable\"\r\n(\"FirstName\", \"LastName\", Date) VALUES (N'" + kFifty +
           u"y', N'b', GETDATE())\r\n",
       2628,
       u"String or binary data would be truncated in table 'MyDatabase.dbo.MyTable', column 'FirstName'. Truncated "
       u"value: '" + kFifty + u"'.",
       3621},
      {"explicit identity", u"USE MyDatabase; INSERT INTO MyTable (Id, FirstName) VALUES (7, N'a')", 544,
       u"Cannot insert explicit value for identity column in table 'MyTable' when IDENTITY_INSERT is set to OFF."},
      {"undeclared parameter", u"USE MyDatabase; INSERT INTO MyTable (FirstName) VALUES (@a)", 137,
       u"Must declare the scalar variable \"@a\"."},
      {"unclosed string", u"SELECT N'abc", 105, u"Unclosed quotation mark after the character string 'abc'."},
      {"create database inside a transaction",
       u"BEGIN TRAN; CREATE DATABASE Later", 226,
       u"CREATE DATABASE statement not allowed within multi-statement transaction."},
      {"unknown procedure", u"EXEC sp_nothing_like_it", 2812, u"Could not find stored procedure 'sp_nothing_like_it'."},
  };
}

class FailuresTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto session = Connect();
    RunOk(*session,
          u"CREATE DATABASE \"MyDatabase\"\r\nON\r\n(\r\nNAME = \"MyDatabase_dat\",\r\nFILENAME = "
          u"\"C:\\MyDatabase.mdf\",\r\nSIZE = 2\r\n)\r\n");
    RunOk(*session,
          u"USE \"MyDatabase\";\r\nCREATE TABLE \"MyTable\"\r\n(\r\nId INT IDENTITY(1,1) NOT NULL,\r\n\"FirstName\" "
          u"NVARCHAR(50),\r\n\"LastName\" NVARCHAR(50),\r\nDate DATETIME,\r\nPRIMARY KEY (Id)\r\n)\r\n");
  }

  int64_t Count(Session& session, std::u16string_view what) {
    RecordingSink count = RunOk(session, std::u16string(u"SELECT COUNT(*) FROM ") + std::u16string(what));
    return count.rows.empty() ? -1 : std::get<int64_t>(count.rows[0][0]);
  }
};

TEST_F(FailuresTest, EachRefusalHasSqlServersNumberAndTextAndChangesNothing) {
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    auto session = Connect();
    RecordingSink sink = Run(*session, c.batch);
    ASSERT_FALSE(sink.errors.empty());
    EXPECT_EQ(sink.errors[0].number, c.number);
    EXPECT_EQ(Printable(sink.errors[0].text), Printable(c.text));
    EXPECT_GE(sink.errors[0].severity, 11);
    ASSERT_FALSE(sink.done.empty());
    EXPECT_TRUE(sink.done.back().failed);
    if (c.followUp) {
      std::vector<Message> after = sink.errors;
      after.insert(after.end(), sink.infos.begin(), sink.infos.end());
      bool found = false;
      for (const Message& m : after) found = found || m.number == c.followUp;
      EXPECT_TRUE(found) << "no message " << c.followUp;
    }
    auto check = Connect(u"MyDatabase");
    EXPECT_EQ(Count(*check, u"MyTable"), 0);
    RecordingSink t2 = Run(*check, u"SELECT * FROM T2");
    ASSERT_FALSE(t2.errors.empty());
    EXPECT_EQ(t2.errors[0].number, 208);
  }
  // No refused CREATE DATABASE left a database or a file behind.
  auto session = Connect();
  EXPECT_EQ(Run(*session, u"USE Second").errors.at(0).number, 911);
  EXPECT_FALSE(std::filesystem::exists(dataDirectory / "c" / "Other.mdf"));
  EXPECT_FALSE(std::filesystem::exists(dataDirectory / "Second.mdf"));
  EXPECT_FALSE(std::filesystem::exists(dataDirectory / "c" / "MyDatabase.mdf.creating"));
}

TEST_F(FailuresTest, SyntaxErrorRunsNothingOfTheBatch) {
  auto session = Connect(u"MyDatabase");
  RecordingSink sink = Run(*session, u"INSERT INTO MyTable (FirstName) VALUES (N'a')\nSELECT FROM WHERE");
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].number, 156);
  EXPECT_EQ(sink.errors[0].line, 2);
  EXPECT_EQ(sink.errors[0].severity, 15);
  EXPECT_EQ(Count(*session, u"MyTable"), 0);
}

TEST_F(FailuresTest, ARefusedRowStopsOnlyItsStatementAndANameErrorStopsTheBatch) {
  auto session = Connect(u"MyDatabase");
  RecordingSink sink = Run(*session,
                           u"INSERT INTO MyTable (FirstName) VALUES (N'" + kFifty + u"!')\n"
                           u"INSERT INTO MyTable (FirstName) VALUES (N'kept')\n"
                           u"SELECT * FROM Missing\n"
                           u"INSERT INTO MyTable (FirstName) VALUES (N'never')");
  ASSERT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(sink.errors[0].number, 2628);
  EXPECT_EQ(sink.errors[0].line, 1);
  EXPECT_EQ(sink.errors[1].number, 208);
  EXPECT_EQ(sink.errors[1].line, 3);
  RecordingSink rows = RunOk(*session, u"SELECT FirstName FROM MyTable");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(std::get<std::u16string>(rows.rows[0][0]), u"kept");
}

TEST_F(FailuresTest, NullIntoNotNullColumnIsRefusedWith515) {
  auto session = Connect(u"MyDatabase");
  RunOk(*session, u"CREATE TABLE Strict (Id INT IDENTITY PRIMARY KEY, Name NVARCHAR(10) NOT NULL, Other INT)");
  for (const char16_t* batch : {u"INSERT INTO Strict (Name) VALUES (NULL)", u"INSERT INTO Strict (Other) VALUES (1)"}) {
    RecordingSink sink = Run(*session, batch);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 515);
    EXPECT_EQ(sink.errors[0].text,
              u"Cannot insert the value NULL into column 'Name', table 'MyDatabase.dbo.Strict'; column does not allow "
              u"nulls. INSERT fails.");
    ASSERT_EQ(sink.infos.size(), 1u);
    EXPECT_EQ(sink.infos[0].number, 3621);
  }
  EXPECT_EQ(Count(*session, u"Strict"), 0);
}

TEST_F(FailuresTest, ConnectingToAMissingDatabaseGives4060) {
  Message error;
  EXPECT_FALSE(engine->Connect(u"Nowhere", &error));
  EXPECT_EQ(error.number, 4060);
  EXPECT_EQ(error.text, u"Cannot open database \"Nowhere\" requested by the login. The login failed.");
}

}  // namespace
}  // namespace quillmoor::server::testing
