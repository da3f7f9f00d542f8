// DEFAULT constraints: the values rows take from them, the text the
// catalogue shows for them, what survives a restart, and what SQL Server
// refuses (each case with the message number it follows).
#include "EngineFixture.h"

#include <sqlite3.h>

namespace quillmoor::server::testing {
namespace {

// A row's cells with a generated name's 8 hex digits as #: DF__Item__Qty__#.
std::string Masked(const std::vector<Value>& row) {
  std::string text;
  for (const Value& value : row) {
    std::string cell = Cells({value});
    if (cell.starts_with("DF__") && cell.size() > 8) cell.replace(cell.size() - 8, 8, "#");
    text += (&value == &row.front() ? "" : "|") + cell;
  }
  return text;
}

class DefaultTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE D; USE D; "
                    u"CREATE TABLE Item (Id INT IDENTITY(1,1) PRIMARY KEY, Qty INT NOT NULL DEFAULT 1, "
                    u"Name NVARCHAR(10) CONSTRAINT DF_Item_Name DEFAULT N'none', Code VARCHAR(5) DEFAULT 'a''b', "
                    u"Big BIGINT DEFAULT -2, At DATETIME DEFAULT GETDATE(), Note NVARCHAR(20))");
  }

  std::vector<std::string> Rows(std::u16string_view sql) {
    std::vector<std::string> rows;
    for (const std::vector<Value>& row : RunOk(*session, sql).rows) rows.push_back(Masked(row));
    return rows;
  }

  std::unique_ptr<Session> session;
};

TEST_F(DefaultTest, RowsTakeTheirColumnsDefaults) {
  struct Case {
    const char16_t* statement;
    std::string row;  // the row of the last Id afterwards: Id, Qty, Name, Code, Big, Note
  };
  const Case cases[] = {
      {u"INSERT INTO Item DEFAULT VALUES", "1|1|none|a'b|-2|NULL"},
      {u"INSERT INTO Item (Note) VALUES (N'n')", "2|1|none|a'b|-2|n"},
      // DEFAULT for a column without a default is NULL.
      {u"INSERT INTO Item (Qty, Name, Note) VALUES (DEFAULT, DEFAULT, DEFAULT)", "3|1|none|a'b|-2|NULL"},
      {u"INSERT INTO Item VALUES (5, N'x', 'c', 7, NULL, N'y'), (DEFAULT, DEFAULT, 'd', DEFAULT, DEFAULT, N'z')",
       "5|1|none|d|-2|z"},
      {u"UPDATE Item SET Qty = DEFAULT, Name = DEFAULT, Note = DEFAULT WHERE Id = 5", "5|1|none|d|-2|NULL"},
      // Computed row by row, beside an expression over the row.
      {u"UPDATE Item SET Qty = Qty + 1, Code = DEFAULT WHERE Id = 5", "5|2|none|a'b|-2|NULL"},
  };
  for (const Case& c : cases) {
    RunOk(*session, c.statement);
    std::vector<std::string> last = Rows(u"SELECT TOP 1 Id, Qty, Name, Code, Big, Note FROM Item ORDER BY Id DESC");
    EXPECT_EQ(last, std::vector<std::string>{c.row}) << Printable(c.statement);
  }
  EXPECT_EQ(Rows(u"SELECT Id, Qty, Name FROM Item WHERE Id = 4"), std::vector<std::string>{"4|5|x"});
  // GETDATE() gave every row that took the default its time; row 4 was given NULL.
  EXPECT_EQ(Rows(u"SELECT Id FROM Item WHERE At IS NULL"), std::vector<std::string>{"4"});
}

TEST_F(DefaultTest, AlterTableAddFillsTheRowsThereAreWhenTheColumnNeedsItOrAsksForIt) {
  RunOk(*session, u"INSERT INTO Item (Note) VALUES (N'old'); "
                  u"ALTER TABLE Item ADD Flag INT NOT NULL DEFAULT 0, Maybe INT DEFAULT 3, "
                  u"Filled NVARCHAR(5) CONSTRAINT DF_Filled DEFAULT N'f' WITH VALUES; "
                  u"ALTER TABLE Item ADD CONSTRAINT DF_Note DEFAULT N'later' FOR Note; "
                  u"INSERT INTO Item DEFAULT VALUES");
  EXPECT_EQ(Rows(u"SELECT Id, Flag, Maybe, Filled, Note FROM Item ORDER BY Id"),
            (std::vector<std::string>{"1|0|NULL|f|old", "2|0|3|f|later"}));
  // A NOT NULL column without a default still needs an empty table.
  EXPECT_EQ(Run(*session, u"ALTER TABLE Item ADD Strict INT NOT NULL").errors.at(0).number, 4901);
}

TEST_F(DefaultTest, TheCatalogueShowsDefaultsAsSqlServerKeepsThem) {
  RunOk(*session, u"CREATE TABLE Shapes (A INT DEFAULT 1 + 2, B INT DEFAULT (1), C DATETIME DEFAULT CURRENT_TIMESTAMP, "
                  u"D BIT DEFAULT CAST(0 AS BIT), E NVARCHAR(4) DEFAULT NULL, F NVARCHAR(4) DEFAULT UPPER(N'x'), "
                  u"G INT DEFAULT @@SPID)");
  using Expected = std::vector<std::string>;
  EXPECT_EQ(Rows(u"SELECT name, definition, parent_column_id, is_system_named, OBJECT_NAME(parent_object_id), type, "
                 u"type_desc FROM sys.default_constraints WHERE parent_object_id = OBJECT_ID('Item')"),
            (Expected{"DF__Item__Qty__#|((1))|2|1|Item|D |DEFAULT_CONSTRAINT",
                      "DF_Item_Name|(N'none')|3|0|Item|D |DEFAULT_CONSTRAINT",
                      "DF__Item__Code__#|('a''b')|4|1|Item|D |DEFAULT_CONSTRAINT",
                      "DF__Item__Big__#|((-2))|5|1|Item|D |DEFAULT_CONSTRAINT",
                      "DF__Item__At__#|(getdate())|6|1|Item|D |DEFAULT_CONSTRAINT"}));
  EXPECT_EQ(Rows(u"SELECT COLUMN_NAME, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Shapes'"),
            (Expected{"A|((1)+(2))", "B|((1))", "C|(getdate())", "D|(CONVERT([bit],(0)))", "E|(NULL)",
                      "F|(upper(N'x'))", "G|(@@spid)"}));
  EXPECT_EQ(Rows(u"SELECT c.name, OBJECT_NAME(c.default_object_id) FROM sys.columns c "
                 u"WHERE c.object_id = OBJECT_ID('Item') AND c.default_object_id = 0"),
            (Expected{"Id|NULL", "Note|NULL"}));
  EXPECT_EQ(Rows(u"SELECT name FROM sys.objects WHERE type = 'D' AND parent_object_id = OBJECT_ID('Shapes')").size(), 7u);
  RecordingSink columns = RunOk(*session, u"EXEC sp_columns 'Item', @column_name = 'N%'");
  ASSERT_EQ(columns.rows.size(), 2u);
  EXPECT_EQ(Cells({columns.rows[0][3], columns.rows[0][12], columns.rows[1][3], columns.rows[1][12]}),
            "Name|(N'none')|Note|NULL");
  EXPECT_EQ(Rows(u"EXEC sp_helptext 'DF_Item_Name'"), Expected{"(N'none')"});
  // Every value the catalogue shows is computed again as it reads.
  RunOk(*session, u"INSERT INTO Shapes DEFAULT VALUES");
  EXPECT_EQ(Rows(u"SELECT A, B, D, E, F FROM Shapes"), Expected{"3|1|0|NULL|X"});
  // The defaults go with their table, and their names are free again.
  RunOk(*session, u"DROP TABLE Item; CREATE TABLE Other (X INT CONSTRAINT DF_Item_Name DEFAULT 5)");
  EXPECT_EQ(Rows(u"SELECT name, OBJECT_NAME(parent_object_id) FROM sys.default_constraints "
                 u"WHERE OBJECT_NAME(parent_object_id) <> 'Shapes'"),
            Expected{"DF_Item_Name|Other"});
}

TEST_F(DefaultTest, DefaultsSurviveARestartAndFilesWithoutThemOpen) {
  session.reset();
  engine.reset();
  engine = Engine::Open(dataDirectory);
  session = Connect(u"D");
  RunOk(*session, u"INSERT INTO Item DEFAULT VALUES");
  EXPECT_EQ(Rows(u"SELECT Qty, Name, Code, Big FROM Item"), std::vector<std::string>{"1|none|a'b|-2"});
  EXPECT_EQ(Rows(u"SELECT name FROM sys.default_constraints WHERE name NOT LIKE 'DF[_][_]%'"),
            std::vector<std::string>{"DF_Item_Name"});

  // A file of an earlier version has no table of defaults: it opens, and takes new ones.
  session.reset();
  engine.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDirectory / "D.mdf").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "DROP TABLE qm_defaults", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  engine = Engine::Open(dataDirectory);
  session = Connect(u"D");
  EXPECT_EQ(Run(*session, u"INSERT INTO Item DEFAULT VALUES").errors.at(0).number, 515);
  RunOk(*session, u"ALTER TABLE Item ADD CONSTRAINT DF_Qty DEFAULT 9 FOR Qty; INSERT INTO Item DEFAULT VALUES");
  EXPECT_EQ(Rows(u"SELECT Qty, Name FROM Item ORDER BY Id"), (std::vector<std::string>{"1|none", "9|NULL"}));
}

TEST_F(DefaultTest, DroppedConstraintsNoLongerApply) {
  // A batch compiles before it runs, so the new column is used in the next one.
  RunOk(*session, u"ALTER TABLE Item ADD Tag NVARCHAR(5) CONSTRAINT UQ_Tag UNIQUE; "
                  u"ALTER TABLE Item DROP CONSTRAINT DF_Item_Name, UQ_Tag");
  RunOk(*session, u"INSERT INTO Item (Tag) VALUES (N't'), (N't')");
  EXPECT_EQ(Rows(u"SELECT Qty, Name, Tag FROM Item"), (std::vector<std::string>{"1|NULL|t", "1|NULL|t"}));
  EXPECT_EQ(Rows(u"SELECT name FROM sys.objects WHERE name IN ('DF_Item_Name', 'UQ_Tag')").size(), 0u);
  RunOk(*session, u"ALTER TABLE Item DROP CONSTRAINT IF EXISTS DF_Item_Name");
  RecordingSink missing = Run(*session, u"ALTER TABLE Item DROP CONSTRAINT DF_Nowhere");
  ASSERT_EQ(missing.errors.size(), 2u);
  EXPECT_EQ(Printable(missing.errors[0].text), "'DF_Nowhere' is not a constraint.");
  EXPECT_EQ(missing.errors[1].number, 3727);
  // A primary key stays, and so does every constraint named beside it.
  RecordingSink key = Run(*session, u"SELECT name FROM sys.objects WHERE type = 'PK'");
  std::u16string primaryKey = std::get<std::u16string>(key.rows.at(0)[0]);
  EXPECT_EQ(Run(*session, u"ALTER TABLE Item DROP CONSTRAINT [" + primaryKey + u"]").errors.at(0).number, 50000);
  RecordingSink both = Run(*session, u"ALTER TABLE Item DROP CONSTRAINT DF_Qty_None, DF_Nowhere");
  EXPECT_EQ(both.errors.at(0).number, 3728);
  EXPECT_EQ(Rows(u"SELECT COUNT(*) FROM sys.default_constraints"), std::vector<std::string>{"4"});
}

TEST_F(DefaultTest, WrongDefaultsGetSqlServersErrors) {
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"CREATE TABLE X (A INT DEFAULT 1 DEFAULT 2)", 8148},
      {u"CREATE TABLE X (A INT IDENTITY DEFAULT 1)", 1754},
      {u"CREATE TABLE X (A INT, B INT DEFAULT A)", 128},
      {u"CREATE TABLE X (A INT CONSTRAINT DF_Item_Name DEFAULT 1)", 2714},
      {u"CREATE TABLE X (A INT CONSTRAINT DF_Twice DEFAULT 1, B INT CONSTRAINT DF_Twice DEFAULT 2)", 2714},
      {u"CREATE TABLE X (A INT DEFAULT NoSuchFunction())", 195},
      {u"ALTER TABLE Item ADD DEFAULT 1 FOR Id", 1752},
      {u"ALTER TABLE Item ADD DEFAULT 1 FOR Missing", 1752},
      {u"ALTER TABLE Item ADD CONSTRAINT DF_Again DEFAULT 2 FOR Qty", 1781},
      {u"SELECT DEFAULT", 156},
      // Values are converted as the row takes them.
      {u"CREATE TABLE X (A INT DEFAULT 'abc'); INSERT INTO X DEFAULT VALUES", 245},
      {u"CREATE TABLE Y (A VARCHAR(2) DEFAULT 'abc'); INSERT INTO Y DEFAULT VALUES", 2628},
      {u"CREATE TABLE Z (A INT NOT NULL DEFAULT NULL); INSERT INTO Z DEFAULT VALUES", 515},
  };
  for (const auto& [sql, number] : cases) {
    RecordingSink sink = Run(*session, sql);
    ASSERT_FALSE(sink.errors.empty()) << Printable(sql);
    EXPECT_EQ(sink.errors[0].number, number) << Printable(sql);
  }
  RecordingSink identity = Run(*session, u"CREATE TABLE W (A INT IDENTITY DEFAULT 1)");
  ASSERT_EQ(identity.errors.size(), 2u);
  EXPECT_EQ(Printable(identity.errors[0].text),
            "Defaults cannot be created on columns with an IDENTITY attribute. Table 'W', column 'A'.");
  EXPECT_EQ(identity.errors[1].number, 1750);
  // Nothing of the refused statements was made.
  EXPECT_EQ(Rows(u"SELECT name FROM sys.tables ORDER BY name"), (std::vector<std::string>{"Item", "X", "Y", "Z"}));
}

}  // namespace
}  // namespace quillmoor::server::testing
