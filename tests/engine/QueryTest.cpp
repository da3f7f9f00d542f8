// Reading, deleting and updating rows; session values; transactions and options.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class QueryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session,
          u"CREATE DATABASE Q; USE Q; CREATE TABLE People (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
          u"Name NVARCHAR(20), Age INT, Code NCHAR(3))");
    RunOk(*session, u"INSERT INTO People (Name, Age, Code) VALUES (N'bob', 30, N'b'), (N'Alice', 25, N'a'), "
                    u"(N'carol', NULL, N'c'), (N'Bob', 41, N'B')");
  }

  std::vector<int64_t> Ids(std::u16string_view sql, const std::vector<Parameter>& parameters = {}) {
    RecordingSink sink = RunOk(*session, sql, parameters);
    std::vector<int64_t> ids;
    for (const auto& row : sink.rows) ids.push_back(std::get<int64_t>(row[0]));
    return ids;
  }

  std::unique_ptr<Session> session;
};

TEST_F(QueryTest, WhereAndOrderBySelectTheRows) {
  struct Case {
    const char16_t* sql;
    std::vector<int64_t> ids;
  };
  const Case cases[] = {
      {u"SELECT Id FROM People", {1, 2, 3, 4}},
      {u"SELECT Id FROM People WHERE Name = 'BOB'", {1, 4}},
      {u"SELECT Id FROM People WHERE Name = N'bob ' AND Age > 35", {4}},
      {u"SELECT Id FROM People WHERE Age IS NULL OR Age < 26", {2, 3}},
      {u"SELECT Id FROM People WHERE NOT (Age >= 30)", {2}},
      {u"SELECT Id FROM People WHERE Code = 'c'", {3}},
      {u"SELECT Id FROM People ORDER BY Name DESC, Id", {3, 1, 4, 2}},
      {u"SELECT Id, Age FROM People ORDER BY 2", {3, 2, 1, 4}},
      {u"SELECT TOP 2 Id FROM People ORDER BY Age DESC", {4, 1}},
      // ORDER BY a computed item, by its alias or place: NULL first, TOP after the sort.
      {u"SELECT Id, Age % 7 AS M FROM People ORDER BY M, Id", {3, 1, 2, 4}},
      {u"SELECT Id, -Age FROM People ORDER BY 2", {3, 4, 1, 2}},
      {u"SELECT TOP 2 Id, Age * 2 AS M FROM People ORDER BY M DESC", {4, 1}},
      {u"SELECT Id, LOWER(Name) + N'' AS L FROM People ORDER BY L DESC, Id", {3, 1, 4, 2}},
      {u"SELECT Id, Age + 0 AS Name FROM People ORDER BY Name DESC", {4, 1, 2, 3}},
      {u"SELECT TOP (1) p.Id FROM dbo.People AS p WHERE p.Id <> 1", {2}},
      {u"SELECT Id FROM Q.dbo.People WHERE 1 = 0", {}},
      {u"SELECT Id FROM People WHERE Age = @age", {1}},
      {u"SELECT p.*, Age FROM People p WHERE Id = 3", {3}},
      {u"SELECT Id FROM People WHERE Name = N'BOB ' OR N'alice' = Name OR Name = NULL", {1, 2, 4}},
      {u"SELECT Id FROM People WHERE Age = 25 OR Age = @age OR 41 = Age ORDER BY Id DESC", {4, 2, 1}},
      {u"SELECT Id FROM People WHERE Age = 99 OR Age = NULL", {}},
      {u"SELECT Id FROM People WHERE NOT (Age = 30 OR Age = 41)", {2}},
      {u"SELECT Id FROM People WHERE Age = 25 OR Id = 3 OR Age = 41", {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    EXPECT_EQ(Ids(c.sql, {Integer(u"age", 30)}), c.ids);
  }
}

TEST_F(QueryTest, CountAndConstantsAndSessionValues) {
  RecordingSink count = RunOk(*session, u"SELECT COUNT(*) AS n FROM People WHERE Age > 26");
  ASSERT_EQ(count.rowSets.at(0).at(0).name, u"n");
  EXPECT_EQ(std::get<int64_t>(count.rows.at(0)[0]), 2);
  RecordingSink values = RunOk(*session, u"SELECT @@VERSION, DB_NAME(), @@SPID, @@TRANCOUNT, SCOPE_IDENTITY()");
  ASSERT_EQ(values.rows.size(), 1u);
  EXPECT_NE(std::get<std::u16string>(values.rows[0][0]).find(u"SQLite"), std::u16string::npos);
  EXPECT_EQ(std::get<std::u16string>(values.rows[0][1]), u"Q");
  EXPECT_GE(std::get<int64_t>(values.rows[0][2]), 51);
  EXPECT_EQ(std::get<int64_t>(values.rows[0][3]), 0);
  EXPECT_EQ(std::get<int64_t>(values.rows[0][4]), 4);
  EXPECT_TRUE(values.rowSets[0][0].baseTable.empty());
  auto other = Connect();
  EXPECT_NE(std::get<int64_t>(RunOk(*other, u"SELECT @@SPID").rows.at(0)[0]), std::get<int64_t>(values.rows[0][2]));
}

TEST_F(QueryTest, SelectListColumnsCarryTheirOrigin) {
  RecordingSink sink = RunOk(*session, u"SELECT Name AS Who, Id, 7 FROM People WHERE Id = 1");
  const std::vector<ColumnInfo>& columns = sink.rowSets.at(0);
  EXPECT_EQ(columns[0].name, u"Who");
  EXPECT_EQ(columns[0].baseColumn, u"Name");
  EXPECT_EQ(columns[0].baseTable, u"People");
  EXPECT_TRUE(columns[1].key);
  EXPECT_TRUE(columns[1].identity);
  EXPECT_TRUE(columns[2].baseTable.empty());
  EXPECT_EQ(std::get<int64_t>(sink.rows.at(0)[2]), 7);
  EXPECT_EQ(std::get<std::u16string>(RunOk(*session, u"SELECT Code FROM People WHERE Id = 1").rows.at(0)[0]), u"b  ");
}

TEST_F(QueryTest, DeleteThroughTheKeyAndUpdate) {
  RecordingSink removed = RunOk(*session, u"DELETE FROM People WHERE Id = @P1", {Integer(u"P1", 2)});
  EXPECT_EQ(removed.done.back().rowCount, 1);
  RecordingSink updated = RunOk(*session, u"UPDATE People SET Age = 50, Name = N'Robert' WHERE Name = 'bob'");
  EXPECT_EQ(updated.done.back().rowCount, 2);
  EXPECT_EQ(Ids(u"SELECT Id FROM People WHERE Age = 50"), (std::vector<int64_t>{1, 4}));
  RecordingSink identity = Run(*session, u"UPDATE People SET Id = 9");
  EXPECT_EQ(identity.errors.at(0).number, 8102);
  RecordingSink tooLong = Run(*session, u"UPDATE People SET Name = N'" + std::u16string(21, u'n') + u"'");
  EXPECT_EQ(tooLong.errors.at(0).number, 2628);
  EXPECT_EQ(Ids(u"SELECT Id FROM People WHERE Name = 'Robert'"), (std::vector<int64_t>{1, 4}));
}

TEST_F(QueryTest, RolledBackWorkIsGoneAndCommittedWorkStays) {
  RunOk(*session, u"BEGIN TRAN; INSERT INTO People (Name) VALUES (N'temp'); DELETE FROM People WHERE Id = 1");
  EXPECT_EQ(std::get<int64_t>(RunOk(*session, u"SELECT @@TRANCOUNT").rows.at(0)[0]), 1);
  RunOk(*session, u"ROLLBACK");
  EXPECT_EQ(Ids(u"SELECT Id FROM People"), (std::vector<int64_t>{1, 2, 3, 4}));
  RunOk(*session, u"BEGIN TRANSACTION; DELETE FROM People WHERE Id = 1; COMMIT TRANSACTION");
  EXPECT_EQ(Ids(u"SELECT Id FROM People"), (std::vector<int64_t>{2, 3, 4}));
  // What ODBC drivers send to end a transaction that may not be there.
  RunOk(*session, u"IF @@TRANCOUNT > 0 COMMIT TRAN");
  RunOk(*session, u"BEGIN TRAN DELETE FROM People IF @@TRANCOUNT > 0 AND 1 = 1 ROLLBACK ELSE SELECT 1");
  EXPECT_EQ(Ids(u"SELECT Id FROM People"), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(Run(*session, u"COMMIT").errors.at(0).number, 3902);
  EXPECT_EQ(Run(*session, u"ROLLBACK").errors.at(0).number, 3903);
}

// BEGIN ... END: each statement of a block reports as a statement of the
// batch does (its rows, its count, its error), and the block adds nothing.
TEST_F(QueryTest, BeginEndBlocksRunTheirStatementsAsTheBatchDoes) {
  struct Case {
    const char16_t* sql;
    std::vector<int64_t> firstCells;  // the first cell of every row returned
    std::vector<int32_t> errors;
    size_t statementsDone;            // DONE tokens the statements sent
  };
  const Case cases[] = {
      {u"IF 1 = 1 BEGIN SELECT 1 END ELSE BEGIN SELECT 2 END", {1}, {}, 1},
      {u"IF 1 = 0 BEGIN SELECT 1 END ELSE BEGIN SELECT 2; SELECT 3 END", {2, 3}, {}, 2},
      {u"BEGIN DECLARE @n INT = 7; BEGIN SELECT @n END END; SELECT 8", {7, 8}, {}, 3},
      {u"IF OBJECT_ID('Pets') IS NULL BEGIN CREATE TABLE Pets (N INT); INSERT INTO Pets VALUES (4), (5) END; "
       u"SELECT COUNT(*) FROM Pets",
       {2}, {}, 3},
      // A statement's error lets the block go on; one that ends the batch ends it around the block too.
      {u"BEGIN SELECT 1 / 0; SELECT 2 END; SELECT 3", {2, 3}, {8134}, 3},
      {u"BEGIN SELECT CAST('x' AS INT); SELECT 2 END; SELECT 3", {}, {245}, 1},
      {u"BEGIN END", {}, {156}, 1},
      {u"BEGIN SELECT 1", {}, {102}, 1},
  };
  for (const Case& c : cases) {
    RecordingSink sink = Run(*session, c.sql);
    std::vector<int64_t> cells;
    for (const auto& row : sink.rows) cells.push_back(std::get<int64_t>(row[0]));
    std::vector<int32_t> errors;
    for (const Message& error : sink.errors) errors.push_back(error.number);
    EXPECT_EQ(cells, c.firstCells) << Printable(c.sql);
    EXPECT_EQ(errors, c.errors) << Printable(c.sql);
    EXPECT_EQ(sink.done.size(), c.statementsDone) << Printable(c.sql);
  }
}

TEST_F(QueryTest, ImplicitTransactionsWaitForCommit) {
  RunOk(*session, u"SET IMPLICIT_TRANSACTIONS ON; DELETE FROM People WHERE Id = 4");
  EXPECT_EQ(std::get<int64_t>(RunOk(*session, u"SELECT @@TRANCOUNT").rows.at(0)[0]), 1);
  RunOk(*session, u"ROLLBACK; SET IMPLICIT_TRANSACTIONS OFF");
  EXPECT_EQ(Ids(u"SELECT Id FROM People"), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(QueryTest, OptionsThatClientsSendAreAcceptedAndNocountHidesCounts) {
  RunOk(*session,
        u"SET QUOTED_IDENTIFIER ON SET ANSI_NULLS ON SET ANSI_WARNINGS ON SET ANSI_PADDING ON "
        u"SET CONCAT_NULL_YIELDS_NULL ON SET ARITHABORT ON SET TEXTSIZE 2147483647 SET DATEFORMAT mdy "
        u"SET LANGUAGE us_english SET XACT_ABORT OFF SET LOCK_TIMEOUT -1 "
        u"SET TRANSACTION ISOLATION LEVEL READ COMMITTED SET NO_BROWSETABLE ON "
        u"SET ANSI_NULL_DFLT_ON, ANSI_PADDING, ANSI_WARNINGS ON");
  RecordingSink counted = RunOk(*session, u"SELECT Id FROM People");
  EXPECT_EQ(counted.done.back().rowCount, 4);
  RecordingSink quiet = RunOk(*session, u"SET NOCOUNT ON; SELECT Id FROM People; INSERT INTO People (Name) VALUES (N'x')");
  EXPECT_EQ(quiet.rows.size(), 4u);
  for (const auto& done : quiet.done) EXPECT_EQ(done.rowCount, -1);
  EXPECT_EQ(Run(*session, u"SET NO_SUCH_OPTION ON").errors.at(0).number, 195);
}

// Only a SET statement changes browse mode: not the words in a literal, a
// comment or a name, and also inside sp_executesql.
TEST_F(QueryTest, BrowseModeFollowsSetStatementsOnly) {
  const std::pair<std::u16string_view, std::vector<bool>> cases[] = {
      {u"SET NO_BROWSETABLE ON", {true}},
      {u"set no_browsetable off;\r\nSELECT 1", {false}},
      {u"SET NO_BROWSETABLE ON SET NO_BROWSETABLE OFF", {true, false}},
      {u"EXEC sp_executesql N'SET NO_BROWSETABLE ON'", {true}},
      {u"SELECT 'SET NO_BROWSETABLE ON'", {}},
      {u"-- SET NO_BROWSETABLE ON\nSELECT 1", {}},
      {u"/* SET NO_BROWSETABLE ON */ SELECT 1", {}},
      {u"SELECT [SET NO_BROWSETABLE ON] FROM People", {}},
      {u"SELECT * FROM People", {}},
  };
  for (const auto& [batch, expected] : cases) EXPECT_EQ(Run(*session, batch).browse, expected) << Printable(batch);
}

TEST_F(QueryTest, FmtOnlyDescribesWithoutRowsOrChanges) {
  RecordingSink sink = RunOk(*session, u"SET FMTONLY ON; SELECT * FROM People; DELETE FROM People; SET FMTONLY OFF");
  ASSERT_EQ(sink.rowSets.size(), 1u);
  EXPECT_EQ(sink.rowSets[0].size(), 4u);
  EXPECT_TRUE(sink.rows.empty());
  EXPECT_EQ(Ids(u"SELECT Id FROM People").size(), 4u);
}

TEST_F(QueryTest, XactAbortUndoesTheTransactionAndStopsTheBatch) {
  RecordingSink sink = Run(*session, u"SET XACT_ABORT ON; BEGIN TRAN; DELETE FROM People WHERE Id = 1; "
                                     u"INSERT INTO People (Name) VALUES (N'" + std::u16string(21, u'n') + u"'); "
                                     u"DELETE FROM People");
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].number, 2628);
  EXPECT_EQ(std::get<int64_t>(RunOk(*session, u"SELECT @@TRANCOUNT").rows.at(0)[0]), 0);
  EXPECT_EQ(Ids(u"SELECT Id FROM People"), (std::vector<int64_t>{1, 2, 3, 4}));
}

// A client's cancel stops a row set between rows and the batch between statements.
TEST_F(QueryTest, ACancelStopsTheRequest) {
  class CancellingSink : public RecordingSink {
   public:
    bool Cancelled() override { return rows.size() >= 300; }
  };
  RunOk(*session, u"BEGIN TRAN");
  for (int i = 0; i < 1000; ++i) RunOk(*session, u"INSERT INTO People (Name) VALUES (N'many')");
  RunOk(*session, u"COMMIT");
  CancellingSink sink;
  session->ExecuteBatch(u"SELECT * FROM People; DELETE FROM People", {}, sink);
  EXPECT_GE(sink.rows.size(), 300u);
  EXPECT_LT(sink.rows.size(), 1004u);
  EXPECT_EQ(Ids(u"SELECT Id FROM People").size(), 1004u);
}

TEST_F(QueryTest, UseReportsTheChangeAndSelectsOnTheSwitchedDatabase) {
  auto fresh = Connect();
  RecordingSink sink = RunOk(*fresh, u"USE \"Q\";\r\nSELECT * FROM \"People\"\r\n");
  ASSERT_EQ(sink.changes.size(), 1u);
  EXPECT_EQ(sink.changes[0].first, u"master");
  EXPECT_EQ(sink.changes[0].second, u"Q");
  ASSERT_EQ(sink.infos.size(), 1u);
  EXPECT_EQ(sink.infos[0].number, 5701);
  EXPECT_EQ(sink.infos[0].text, u"Changed database context to 'Q'.");
  EXPECT_EQ(sink.rows.size(), 4u);
  EXPECT_EQ(fresh->CurrentDatabase(), u"Q");
}

TEST_F(QueryTest, QuotedNamesMayHoldQuotationMarks) {
  std::filesystem::create_directories(dataDirectory / "c" / "A \"b\"");
  RunOk(*session, u"CREATE DATABASE \"My\"\"Db\" ON (NAME = \"My\"\"Db_dat\", FILENAME = \"C:\\A \"\"b\"\"\\My\"\"Db.mdf\", "
                  u"SIZE = 2)");
  RunOk(*session, u"USE \"My\"\"Db\"; CREATE TABLE \"Ta\"\"ble\" (Id INT IDENTITY(1,1) NOT NULL, \"F\"\"irst\" "
                  u"NVARCHAR(50), \"L;a:st\" NVARCHAR(50), Date DATETIME, PRIMARY KEY (Id))");
  RunOk(*session, u"INSERT INTO \"Ta\"\"ble\" (\"F\"\"irst\", \"L;a:st\", Date) VALUES (N'1', N'2', GETDATE())");
  RecordingSink sink = RunOk(*session, u"SELECT * FROM [Ta\"ble]");
  EXPECT_EQ(sink.rowSets.at(0)[1].name, u"F\"irst");
  EXPECT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(session->CurrentDatabase(), u"My\"Db");
  EXPECT_TRUE(std::filesystem::exists(dataDirectory / "c" / "A \"b\"" / "My\"Db.mdf"));
}

}  // namespace
}  // namespace quillmoor::server::testing
