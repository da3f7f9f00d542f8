// A batch compiles before it runs: what SQL Server refuses at compile time
// runs none of the batch; a table that does not exist yet is resolved when its
// statement runs, so the statements before it run. Each case names SQL
// Server's message.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

class BatchCheckTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE B; USE B; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                    u"Name NVARCHAR(20), At DATETIME, N INT); CREATE TABLE Log (N INT)");
  }

  int64_t LogRows() { return std::get<int64_t>(RunOk(*session, u"SELECT COUNT(*) FROM Log").rows.at(0)[0]); }

  std::unique_ptr<Session> session;
};

TEST_F(BatchCheckTest, CompileErrorsRunNoneOfTheBatchAndMissingTablesWait) {
  struct Case {
    const char16_t* later;  // the statement after INSERT INTO Log, on line 2 and on
    int32_t number;
    int32_t line;
    int64_t logRows;  // 1: the first statement ran
  };
  const Case cases[] = {
      {u"SELECT Nope FROM T", 207, 2, 0},
      {u"SELECT Id FROM T\r\nWHERE Id = 1 AND Nope = 2", 207, 2, 0},
      {u"SELECT Id FROM T ORDER BY Nope", 207, 2, 0},
      {u"SELECT N + 1 AS M FROM T ORDER BY M + 1", 207, 2, 0},
      {u"SELECT x.Id FROM T", 4104, 2, 0},
      {u"SELECT N FROM T a JOIN Log b ON a.N = b.N", 209, 2, 0},
      {u"SELECT a.Id FROM T a LEFT JOIN Log b ON a.N = b.Nope", 207, 2, 0},
      {u"SELECT T.Id FROM T a JOIN Log b ON a.N = b.N", 4104, 2, 0},
      {u"SELECT a.Id FROM T a JOIN Missing b ON a.N = b.N", 208, 2, 1},
      // Grouping and ordering are bound before the batch runs too.
      {u"SELECT Name, COUNT(*) FROM T", 8120, 2, 0},
      {u"SELECT Name, SUM(N) FROM T GROUP BY N", 8120, 2, 0},
      {u"SELECT SUM(COUNT(*)) FROM T", 130, 2, 0},
      {u"SELECT N FROM T GROUP BY N ORDER BY Name", 8127, 2, 0},
      {u"SELECT DISTINCT Name FROM T ORDER BY N", 145, 2, 0},
      {u"SELECT Name FROM T ORDER BY 2", 108, 2, 0},
      {u"SELECT Name FROM T ORDER BY 'x'", 408, 2, 0},
      {u"SELECT Name, 1 / 0 FROM T", 8134, 2, 1},                      // a value's error waits
      {u"INSERT INTO T (Nope) VALUES (1)", 207, 2, 0},
      {u"INSERT INTO T (N) VALUES (GETDATE())", 257, 2, 0},          // datetime into int
      {u"INSERT INTO T (Name, N) VALUES (N'x')", 109, 2, 0},
      {u"UPDATE T SET Nope = 1", 207, 2, 0},
      {u"UPDATE T SET Id = 1", 8102, 2, 0},
      {u"DELETE FROM T WHERE Nope = 1", 207, 2, 0},
      {u"IF 1 = 1 SELECT Nope FROM T", 207, 2, 0},
      {u"SELECT Nope", 207, 2, 0},
      {u"SELECT NOW()", 195, 2, 0},
      {u"SELECT @undeclared", 137, 2, 0},
      {u"SELECT * FROM T WHERE", 102, 2, 0},                           // syntax
      {u"\r\n\r\nSELECT Nope FROM T", 207, 4, 0},                      // the statement's own line
      // Deferred name resolution: 208 when the statement runs.
      {u"INSERT INTO Missing (Nope) VALUES (1)", 208, 2, 1},
      {u"SELECT Nope FROM Missing", 208, 2, 1},
      {u"CREATE TABLE New (A INT);\r\nINSERT INTO New (B) VALUES (1)", 207, 3, 1},
      {u"SELECT Id FROM T WHERE N = 'abc'", 245, 2, 1},                 // a value, not a type: at run time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.later));
    RunOk(*session, u"DELETE FROM Log");
    RecordingSink sink = Run(*session, u"INSERT INTO Log VALUES (1);\r\n" + std::u16string(c.later));
    ASSERT_FALSE(sink.errors.empty());
    EXPECT_EQ(sink.errors[0].number, c.number);
    EXPECT_EQ(sink.errors[0].line, c.line);
    EXPECT_EQ(LogRows(), c.logRows);
  }
}

TEST_F(BatchCheckTest, BatchesThatCompileRunWhole) {
  auto fresh = Connect();  // in master: the tables of B are resolved when each statement runs
  RunOk(*fresh, u"USE B;\r\nINSERT INTO T (Name, At, N) VALUES (N'a', GETDATE(), @n);\r\nINSERT INTO Log VALUES (2)",
        {Integer(u"n", 5)});
  EXPECT_EQ(LogRows(), 1);
  RecordingSink read = RunOk(*session, u"SELECT Name, N FROM T WHERE Name = @name", {Text(u"name", u"A")});
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(read.rows[0][1]), 5);
}

}  // namespace
}  // namespace quillmoor::server::testing
