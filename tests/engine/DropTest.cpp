// DROP TABLE and DROP DATABASE: what goes, what SQL Server refuses and why,
// and what other sessions see afterwards.
#include <filesystem>
#include <fstream>

#include <sqlite3.h>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class DropTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE Shop; CREATE DATABASE Other");
    RunOk(*session, u"USE Shop; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, A NVARCHAR(10));"
                    u"INSERT INTO T (A) VALUES (N'kept'); CREATE TABLE U (K NVARCHAR(10) NOT NULL PRIMARY KEY);"
                    u"CREATE TABLE Other.dbo.V (N INT)");
  }

  // Starts again on an empty data directory, as each case of a table needs.
  void Fresh() {
    session.reset();
    engine.reset();
    std::filesystem::remove_all(dataDirectory);
    std::filesystem::create_directories(dataDirectory);
    SetUp();
  }

  // Whether the session can read the table.
  bool Exists(Session& on, std::u16string_view table) {
    RecordingSink sink = Run(on, u"SELECT * FROM " + std::u16string(table));
    return sink.errors.empty();
  }

  std::vector<std::string> FilesStartingWith(const std::string& stem) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory))
      if (entry.path().filename().string().rfind(stem, 0) == 0) found.push_back(entry.path().filename().string());
    return found;
  }

  std::unique_ptr<Session> session;
};

struct DropCase {
  const char* what;
  std::u16string batch;
  int32_t number;  // 0: no error
  std::u16string text;
  std::vector<std::u16string> gone;  // tables that no longer exist afterwards
  std::vector<std::u16string> kept;  // tables that still do
};

TEST_F(DropTest, EachDropRemovesWhatItNamesOrIsRefusedWithSqlServersMessage) {
  const std::vector<DropCase> cases = {
      {"one table", u"DROP TABLE T", 0, u"", {u"T"}, {u"U", u"Other.dbo.V"}},
      {"several tables", u"DROP TABLE T, dbo.U", 0, u"", {u"T", u"U"}, {u"Other.dbo.V"}},
      {"another database's table", u"DROP TABLE Other.dbo.V", 0, u"", {u"Other.dbo.V"}, {u"T", u"U"}},
      {"a name in another case", u"DROP TABLE [t]", 0, u"", {u"T"}, {u"U"}},
      {"missing table", u"DROP TABLE Nope", 3701,
       u"Cannot drop the table 'Nope', because it does not exist or you do not have permission.", {}, {u"T", u"U"}},
      {"missing table named with its schema", u"DROP TABLE dbo.Nope", 3701,
       u"Cannot drop the table 'dbo.Nope', because it does not exist or you do not have permission.", {}, {u"T"}},
      {"table of a missing database", u"DROP TABLE Nowhere.dbo.T", 3701,
       u"Cannot drop the table 'Nowhere.dbo.T', because it does not exist or you do not have permission.", {}, {u"T"}},
      {"a missing name among existing ones", u"DROP TABLE T, Nope, U", 3701,
       u"Cannot drop the table 'Nope', because it does not exist or you do not have permission.", {u"T", u"U"}, {}},
      {"IF EXISTS passes over what is missing", u"DROP TABLE IF EXISTS Nope, T", 0, u"", {u"T"}, {u"U"}},
      {"dropped table is back after ROLLBACK", u"BEGIN TRAN; DROP TABLE T; ROLLBACK", 0, u"", {}, {u"T"}},
      {"missing database", u"DROP DATABASE Nowhere", 3701,
       u"Cannot drop the database 'Nowhere', because it does not exist or you do not have permission.", {}, {u"T"}},
      {"IF EXISTS on a missing database", u"DROP DATABASE IF EXISTS Nowhere", 0, u"", {}, {u"T"}},
      {"master", u"DROP DATABASE master", 3708, u"Cannot drop the database 'master' because it is a system database.",
       {}, {u"T"}},
      {"the session's own database", u"DROP DATABASE shop", 3702,
       u"Cannot drop database \"Shop\" because it is currently in use.", {}, {u"T", u"Other.dbo.V"}},
      {"a database inside a transaction", u"BEGIN TRAN; DROP DATABASE Other", 226,
       u"DROP DATABASE statement not allowed within multi-statement transaction.", {}, {u"Other.dbo.V"}},
      {"another database", u"DROP DATABASE Other", 0, u"", {u"Other.dbo.V"}, {u"T"}},
      {"an empty name", u"DROP TABLE []", 1038,
       u"An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. "
       u"For other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Change "
       u"the alias to a valid name.",
       {}, {u"T"}},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    RecordingSink sink = Run(*session, c.batch);
    if (c.number == 0) {
      for (const Message& e : sink.errors) ADD_FAILURE() << e.number << ": " << Printable(e.text);
    } else {
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].number, c.number);
      EXPECT_EQ(Printable(sink.errors[0].text), Printable(c.text));
    }
    Run(*session, u"IF @@TRANCOUNT > 0 ROLLBACK");
    for (const std::u16string& table : c.gone) EXPECT_FALSE(Exists(*session, table)) << Printable(table);
    for (const std::u16string& table : c.kept) EXPECT_TRUE(Exists(*session, table)) << Printable(table);
  }
}

TEST_F(DropTest, EveryMissingNameIsReportedAndTheStatementFailsOnce) {
  RecordingSink sink = Run(*session, u"DROP TABLE A1, T, A2");
  ASSERT_EQ(sink.errors.size(), 2u);
  EXPECT_EQ(Printable(sink.errors[0].text),
            "Cannot drop the table 'A1', because it does not exist or you do not have permission.");
  EXPECT_EQ(Printable(sink.errors[1].text),
            "Cannot drop the table 'A2', because it does not exist or you do not have permission.");
  ASSERT_EQ(sink.done.size(), 1u);
  EXPECT_TRUE(sink.done[0].failed);
  EXPECT_FALSE(Exists(*session, u"T"));
}

TEST_F(DropTest, ATableMadeAgainUnderTheSameNameIsReadWithItsOwnColumnsByEverySession) {
  auto reader = Connect(u"Shop");
  RecordingSink before = RunOk(*reader, u"SELECT Id, A FROM T");
  ASSERT_EQ(before.rows.size(), 1u);
  // As in SQL Server, a batch is checked against the tables as they are when it starts.
  RunOk(*session, u"DROP TABLE T; DROP TABLE U; CREATE TABLE T (A INT, B NVARCHAR(5))");
  RunOk(*session, u"INSERT INTO T VALUES (7, N'new')");
  RecordingSink old = Run(*reader, u"SELECT Id, A FROM T");
  ASSERT_EQ(old.errors.size(), 1u);
  EXPECT_EQ(old.errors[0].number, 207);
  RecordingSink now = RunOk(*reader, u"SELECT * FROM T");
  ASSERT_EQ(now.rowSets.size(), 1u);
  ASSERT_EQ(now.rowSets[0].size(), 2u);
  EXPECT_EQ(Printable(now.rowSets[0][1].name), "B");
  ASSERT_EQ(now.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(now.rows[0][0]), 7);
  EXPECT_EQ(Printable(std::get<std::u16string>(now.rows[0][1])), "new");
  // A table made again starts its identity afresh.
  RunOk(*session, u"CREATE TABLE U (Id INT IDENTITY(5,1) NOT NULL, X INT); INSERT INTO U (X) VALUES (1)");
  RecordingSink identity = RunOk(*reader, u"SELECT Id FROM U");
  ASSERT_EQ(identity.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(identity.rows[0][0]), 5);
}

TEST_F(DropTest, DroppingATableAnotherTransactionWritesWaitsForItsGate) {
  auto writer = Connect(u"Shop");
  RunOk(*writer, u"BEGIN TRAN; INSERT INTO T (A) VALUES (N'open')");
  RecordingSink refused = Run(*session, u"SET LOCK_TIMEOUT 0; DROP TABLE T");
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0].number, 1222);
  RunOk(*writer, u"COMMIT");
  RunOk(*session, u"DROP TABLE T");
  EXPECT_FALSE(Exists(*writer, u"T"));
}

TEST_F(DropTest, ADatabaseInUseByAnotherSessionIsRefusedUntilItIsLeft) {
  auto user = Connect(u"Other");
  auto browser = Connect();
  RunOk(*browser, u"SELECT * FROM Other.dbo.V");  // read from master: not in use once the request ends
  RecordingSink refused = Run(*session, u"DROP DATABASE Other");
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0].number, 3702);
  EXPECT_EQ(Printable(refused.errors[0].text), "Cannot drop database \"Other\" because it is currently in use.");
  RunOk(*user, u"USE master");
  RunOk(*session, u"DROP DATABASE Other");
  RecordingSink gone = Run(*user, u"USE Other");
  ASSERT_EQ(gone.errors.size(), 1u);
  EXPECT_EQ(gone.errors[0].number, 911);
  Message error;
  EXPECT_FALSE(engine->Connect(u"Other", &error));
  EXPECT_EQ(error.number, 4060);
}

TEST_F(DropTest, ADroppedDatabaseLeavesNoFileAndItsNameCanBeUsedAgain) {
  RunOk(*session, u"INSERT INTO Other.dbo.V VALUES (1)");
  ASSERT_FALSE(FilesStartingWith("Other.mdf").empty());
  RunOk(*session, u"DROP DATABASE Other");
  EXPECT_EQ(FilesStartingWith("Other.mdf"), std::vector<std::string>{});
  RunOk(*session, u"CREATE DATABASE Other; CREATE TABLE Other.dbo.V (N INT); INSERT INTO Other.dbo.V VALUES (2)");
  RecordingSink rows = RunOk(*session, u"SELECT N FROM Other.dbo.V");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(rows.rows[0][0]), 2);
}

// Sessions that used a database keep no hold on it once they left it, and
// one made again under the same name and file is new to them all: its rows
// last through the old connections' closing and a restart.
TEST_F(DropTest, ADatabaseMadeAgainAtTheSameFileIsNewToTheSessionsThatUsedTheOldOne) {
  auto reader = Connect();
  RunOk(*reader, u"SELECT N FROM Other.dbo.V");
  RunOk(*session, u"INSERT INTO Other.dbo.V VALUES (1)");
  RunOk(*session, u"DROP DATABASE Other");
  RunOk(*session, u"CREATE DATABASE Other; CREATE TABLE Other.dbo.W (M INT); INSERT INTO Other.dbo.W VALUES (2)");
  for (Session* on : {reader.get(), session.get()}) {
    RecordingSink old = Run(*on, u"SELECT N FROM Other.dbo.V");
    ASSERT_EQ(old.errors.size(), 1u);
    EXPECT_EQ(old.errors[0].number, 208);
    RecordingSink now = RunOk(*on, u"SELECT M FROM Other.dbo.W");
    ASSERT_EQ(now.rows.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(now.rows[0][0]), 2);
  }
  reader.reset();
  session.reset();
  engine.reset();
  engine = Engine::Open(dataDirectory);
  session = Connect();
  RecordingSink after = RunOk(*session, u"SELECT M FROM Other.dbo.W");
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(after.rows[0][0]), 2);
}

// A data file put back by hand while the server runs (a copy restored) is
// read as it is, not through a connection kept on the file it replaced.
TEST_F(DropTest, AFileReplacedWhileTheServerRunsIsReadAfresh) {
  RunOk(*session, u"INSERT INTO Other.dbo.V VALUES (1)");
  const std::filesystem::path file = dataDirectory / "Other.mdf";
  const std::filesystem::path copies = dataDirectory / "copies";
  std::filesystem::create_directories(copies);
  for (const char* suffix : {"", "-wal"}) std::filesystem::copy_file(file.string() + suffix, copies / (std::string("Other.mdf") + suffix));
  RunOk(*session, u"INSERT INTO Other.dbo.V VALUES (2)");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  for (const char* suffix : {"", "-wal"}) std::filesystem::copy_file(copies / (std::string("Other.mdf") + suffix), file.string() + suffix);
  RecordingSink rows = RunOk(*session, u"SELECT N FROM Other.dbo.V");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(rows.rows[0][0]), 1);
}

TEST_F(DropTest, AFileThatCannotBeDeletedKeepsTheDatabase) {
  session.reset();
  // A folder in the data file's place cannot be unlinked, even by root.
  const std::filesystem::path file = dataDirectory / "Other.mdf";
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "inside");
  session = Connect();
  RecordingSink refused = Run(*session, u"DROP DATABASE Other");
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_EQ(refused.errors[0].number, 50000);
  EXPECT_EQ(Printable(refused.errors[0].text),
            "Cannot drop database \"Other\": its data file '" + file.string() +
                "' could not be deleted (Is a directory). The database is unchanged.");
  RecordingSink again = Run(*session, u"DROP DATABASE Other");
  ASSERT_EQ(again.errors.size(), 1u);
  EXPECT_EQ(again.errors[0].number, 50000);
  std::filesystem::remove_all(file);
  RunOk(*session, u"DROP DATABASE Other");
}

// A crash after the catalogue marked the database as being dropped: the next
// start finishes the drop, so the catalogue never names a database without its file.
TEST_F(DropTest, StartUpFinishesADropThatACrashInterrupted) {
  RunOk(*session, u"INSERT INTO Other.dbo.V VALUES (1)");
  session.reset();
  engine.reset();
  sqlite3* master = nullptr;
  ASSERT_EQ(sqlite3_open((dataDirectory / "master.mdf").c_str(), &master), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(master, "UPDATE qm_databases SET state = 'dropping' WHERE file LIKE '%Other.mdf'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(master);
  engine = Engine::Open(dataDirectory);
  EXPECT_EQ(FilesStartingWith("Other.mdf"), std::vector<std::string>{});
  session = Connect();
  RecordingSink gone = Run(*session, u"USE Other");
  ASSERT_EQ(gone.errors.size(), 1u);
  EXPECT_EQ(gone.errors[0].number, 911);
  RunOk(*session, u"CREATE DATABASE Other; USE Other; CREATE TABLE V (N INT)");
}

}  // namespace
}  // namespace quillmoor::server::testing
