// Requests that would recurse without end or nest beyond reason: each is
// refused with SQL Server's error and the session goes on serving.
#include "EngineFixture.h"
#include "server/common/Text.h"

namespace quillmoor::server::testing {
namespace {

constexpr std::u16string_view kNestingLimit =
    u"Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).";

class LimitsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE L; USE L; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); "
                    u"INSERT INTO T (V) VALUES (7)");
  }
  // The session still answers, in the database it was in.
  void ExpectServing() {
    RecordingSink sink = RunOk(*session, u"SELECT V FROM T");
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(sink.rows[0][0]), 7);
  }
  std::unique_ptr<Session> session;
};

// "EXEC ('...')" nested depth times around SELECT 1, quotes doubled at each level.
std::u16string NestedExec(int depth) {
  std::u16string text = u"SELECT 1";
  for (int i = 0; i < depth; ++i) {
    std::u16string quoted;
    for (char16_t c : text) quoted += c == u'\'' ? u"''" : std::u16string(1, c);
    text = u"EXEC ('" + quoted + u"')";
  }
  return text;
}

TEST_F(LimitsTest, SelfRecursiveExecuteSqlStopsAtLevel32) {
  const std::u16string query = u"EXEC sp_executesql @q, N'@q nvarchar(max)', @q";
  RecordingSink sink = Call(*session, u"sp_executesql",
                            {Text(u"", query), Text(u"", u"@q nvarchar(max)", -1), Text(u"", query, -1)});
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].number, 217);
  EXPECT_EQ(sink.errors[0].severity, 16);
  EXPECT_EQ(sink.errors[0].text, kNestingLimit);
  ExpectServing();
}

TEST_F(LimitsTest, APreparedHandleThatExecutesItselfStopsAtLevel32) {
  RecordingSink prepared =
      Call(*session, u"sp_prepare", {Integer(u"", 0), Text(u"", u"", 1), Text(u"", u"EXEC sp_execute 1")});
  ASSERT_TRUE(prepared.errors.empty());
  ASSERT_EQ(std::get<int64_t>(prepared.returnValues.at(0).value), 1);
  RecordingSink sink = Call(*session, u"sp_execute", {Integer(u"", 1)});
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].number, 217);
  ExpectServing();
}

// 217 ends the batch and every level that called into it, and rolls back
// the transaction: the statements after each call, at every level, and
// after the outermost call never run.
TEST_F(LimitsTest, TheNestingLimitEndsEveryCallingLevelAndTheTransaction) {
  const std::u16string query = u"EXEC sp_executesql @q, N'@q nvarchar(max)', @q; SELECT 2";
  const std::u16string batch =
      u"BEGIN TRAN; INSERT INTO T (V) VALUES (8); "
      u"DECLARE @q NVARCHAR(MAX) = N'EXEC sp_executesql @q, N''@q nvarchar(max)'', @q; SELECT 2'; "
      u"EXEC sp_executesql @q, N'@q nvarchar(max)', @q; SELECT 3";
  struct Case {
    const char* name;
    bool procedureCall;
  };
  for (const Case& c : {Case{"batch", false}, Case{"procedure call", true}}) {
    SCOPED_TRACE(c.name);
    if (c.procedureCall) RunOk(*session, u"BEGIN TRAN; INSERT INTO T (V) VALUES (8)");
    RecordingSink sink =
        c.procedureCall
            ? Call(*session, u"sp_executesql", {Text(u"", query), Text(u"", u"@q nvarchar(max)", -1), Text(u"", query, -1)})
            : Run(*session, batch);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 217);
    EXPECT_TRUE(sink.rows.empty());
    RecordingSink count = RunOk(*session, u"SELECT @@TRANCOUNT");
    EXPECT_EQ(std::get<int64_t>(count.rows.at(0).at(0)), 0);
    ExpectServing();
  }
}

// A USE inside the calls is undone when the chain ends, as after any call.
TEST_F(LimitsTest, TheNestingLimitLeavesTheCallersDatabase) {
  RunOk(*session, u"CREATE DATABASE M");
  const std::u16string query = u"USE M; EXEC sp_executesql @q, N'@q nvarchar(max)', @q";
  RecordingSink sink =
      Call(*session, u"sp_executesql", {Text(u"", query), Text(u"", u"@q nvarchar(max)", -1), Text(u"", query, -1)});
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].number, 217);
  EXPECT_EQ(session->CurrentDatabase(), u"L");
  ExpectServing();
}

// Prepares handles 1..links, each running the next one and the last running
// innermost; sp_execute 1 then nests links levels deep before innermost runs.
void PrepareChain(Session& session, int links, std::u16string_view innermost) {
  for (int k = 1; k <= links; ++k) {
    std::u16string text = k < links ? u"EXEC sp_execute " + Widen(std::to_string(k + 1)) : std::u16string(innermost);
    RecordingSink sink;
    session.ExecuteProcedure(u"sp_prepare", {Integer(u"", 0), Text(u"", u"", 1), Text(u"", text, -1)}, sink);
    ASSERT_TRUE(sink.errors.empty());
  }
}

TEST_F(LimitsTest, CallsAndExecOfTextNestUpTo32Levels) {
  struct Case {
    int links;
    int execs;
    int32_t error;
  };
  const Case cases[] = {{32, 0, 0}, {33, 0, 217}, {16, 16, 0}, {16, 17, 217}, {25, 7, 0}, {25, 8, 217}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.links) + " calls, " + std::to_string(c.execs) + " EXECs");
    session = Connect(u"L");
    PrepareChain(*session, c.links, NestedExec(c.execs));
    RecordingSink sink = Call(*session, u"sp_execute", {Integer(u"", 1)});
    if (c.error) {
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].number, c.error);
      EXPECT_TRUE(sink.rows.empty());
    } else {
      EXPECT_TRUE(sink.errors.empty());
      EXPECT_EQ(sink.rows.size(), 1u);
    }
    ExpectServing();
  }
}

std::u16string Repeat(std::u16string_view piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Hundreds of levels parse and run; a depth no stack could take is refused.
TEST_F(LimitsTest, NestingGoesDeepAndFailsWith191Beyond) {
  struct Case {
    std::u16string sql;
    int32_t error;  // 0: runs and returns one row
  };
  const Case cases[] = {
      {u"SELECT " + Repeat(u"(", 500) + u"1" + Repeat(u")", 500), 0},
      {u"SELECT " + Repeat(u"- ", 500) + u"1", 0},
      {u"IF " + Repeat(u"NOT ", 500) + u"1 = 1 SELECT 1", 0},
      {u"SELECT V FROM T WHERE " + Repeat(u"(", 300) + u"V = 7" + Repeat(u")", 300), 0},
      {Repeat(u"IF 1 = 1 ", 300) + u"SELECT 1", 0},
      {Repeat(u"BEGIN ", 300) + u"SELECT 1" + Repeat(u" END", 300), 0},
      {u"SELECT V FROM T WHERE V = 7" + Repeat(u" AND 1 = 1", 100000), 0},
      {u"SELECT V FROM T WHERE V = 8" + Repeat(u" OR V = 7", 5000), 0},
      {u"SELECT V FROM T WHERE V = 8" + Repeat(u" OR V = 7", 100000), 0},
      {u"SELECT " + Repeat(u"(", 1000000) + u"1" + Repeat(u")", 1000000), 191},
      {u"IF " + Repeat(u"NOT ", 1000000) + u"1 = 1 SELECT 1", 191},
      {Repeat(u"IF 1 = 1 ", 1000000) + u"SELECT 1", 191},
      {Repeat(u"BEGIN ", 1000000) + u"SELECT 1" + Repeat(u" END", 1000000), 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql.substr(0, 40)));
    RecordingSink sink = Run(*session, c.sql);
    if (c.error == 0) {
      EXPECT_TRUE(sink.errors.empty()) << Printable(sink.errors.empty() ? u"" : sink.errors[0].text);
      EXPECT_EQ(sink.rows.size(), 1u);
    } else {
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].number, c.error);
      EXPECT_EQ(sink.errors[0].text,
                u"Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                u"smaller queries.");
    }
  }
  ExpectServing();
}

// More columns than a row set or a table may have: the 16-bit column count of
// the wire would wrap. Nothing of the batch runs for a select list too long.
TEST_F(LimitsTest, ColumnsBeyond4096AreRefused) {
  std::u16string constants = u"SELECT 1";
  for (int i = 1; i < 4097; ++i) constants += u", 1";
  std::u16string columns = u"CREATE TABLE Wide (C1 INT";
  for (int i = 2; i <= 4097; ++i) columns += u", C" + Widen(std::to_string(i)) + u" INT";
  columns += u")";
  struct Case {
    std::u16string sql;
    int32_t error;
    std::u16string_view text;
  };
  const Case cases[] = {
      {u"INSERT INTO T (V) VALUES (8); " + constants, 1056,
       u"The number of elements in the select list exceeds the maximum allowed number of 4096 elements."},
      {u"INSERT INTO T (V) VALUES (8); SELECT " + Repeat(u"V, ", 4096) + u"V FROM T", 1056,
       u"The number of elements in the select list exceeds the maximum allowed number of 4096 elements."},
      {columns, 1702, u"CREATE TABLE failed because column 'C4097' in table 'Wide' exceeds the maximum of 4096 columns."},
  };
  for (const Case& c : cases) {
    RecordingSink sink = Run(*session, c.sql);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, c.error);
    EXPECT_EQ(sink.errors[0].text, c.text);
    EXPECT_TRUE(sink.rowSets.empty());
  }
  ExpectServing();
  EXPECT_EQ(Run(*session, u"SELECT * FROM Wide").errors.at(0).number, 208);
}

}  // namespace
}  // namespace quillmoor::server::testing
