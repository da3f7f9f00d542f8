// Message fields and session values that clients show and compare, each
// beside the SQL Server behaviour it follows.
#include "EngineFixture.h"
#include "server/common/DateTime.h"

namespace quillmoor::server::testing {
namespace {

class MessageDetailsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE M; USE M; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                    u"Name NVARCHAR(20))");
  }

  std::unique_ptr<Session> session;
};

TEST_F(MessageDetailsTest, ErrorsCarrySqlServersNumberSeverityStateAndText) {
  RunOk(*session, u"CREATE TABLE K (Code INT NOT NULL CONSTRAINT PK_K PRIMARY KEY); INSERT INTO K VALUES (1)");
  struct Case {
    const char16_t* sql;
    int32_t number;
    int severity;
    int state;
    const char16_t* text;
  };
  const Case cases[] = {
      // 2627 is severity 14 (sys.messages), state 1.
      {u"INSERT INTO K VALUES (1)", 2627, 14, 1,
       u"Violation of PRIMARY KEY constraint 'PK_K'. Cannot insert duplicate key in object 'dbo.K'. The duplicate "
       u"key value is (1)."},
      // 195 quotes the function name as the batch wrote it.
      {u"SELECT GetDatum()", 195, 15, 10, u"'GetDatum' is not a recognized built-in function name."},
      {u"SELECT GETDATE(1)", 174, 15, 1, u"The GETDATE function requires 0 argument(s)."},
      // CURRENT_TIMESTAMP takes no parentheses: SQL Server reports 102 near '('.
      {u"SELECT CURRENT_TIMESTAMP()", 102, 15, 1, u"Incorrect syntax near '('."},
      // Compile-time errors of severity 15 in sys.messages.
      {u"INSERT INTO T (Name, Id) VALUES (N'a')", 109, 15, 1,
       u"There are more columns in the INSERT statement than values specified in the VALUES clause. The number of "
       u"values in the VALUES clause must match the number of columns specified in the INSERT statement."},
      {u"SELECT Id FROM T WHERE Name", 4145, 15, 1,
       u"An expression of non-boolean type specified in a context where a condition is expected, near 'Name'."},
      // The numbers and texts of sys.messages.
      {u"CREATE TABLE Z (Id INT IDENTITY(1,0))", 2753, 16, 1, u"Identity column 'Id' contains invalid INCREMENT."},
      {u"SET DATEFORMAT xyz", 2741, 16, 1, u"SET DATEFORMAT date order 'xyz' is invalid."},
      {u"SET LANGUAGE klingon", 2740, 16, 1,
       u"SET LANGUAGE failed because 'klingon' is not an official language name or a language alias on this SQL "
       u"Server."},
      {u"SET ROWCOUNT -1", 507, 16, 1, u"Invalid argument for SET ROWCOUNT. Must be a non-null non-negative integer."},
      {u"INSERT INTO K VALUES ('99999999999')", 248, 16, 1,
       u"The conversion of the varchar value '99999999999' overflowed an int column."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.sql));
    RecordingSink sink = Run(*session, c.sql);
    ASSERT_FALSE(sink.errors.empty());
    EXPECT_EQ(sink.errors[0].number, c.number);
    EXPECT_EQ(sink.errors[0].severity, c.severity);
    EXPECT_EQ(sink.errors[0].state, c.state);
    EXPECT_EQ(Printable(sink.errors[0].text), Printable(c.text));
  }
}

TEST_F(MessageDetailsTest, CurrentTimestampIsTheCurrentDateTime) {
  RecordingSink sink = RunOk(*session, u"SELECT CURRENT_TIMESTAMP, GETDATE()");
  ASSERT_EQ(sink.rows.size(), 1u);
  EXPECT_EQ(sink.rowSets[0][0].type.type, SqlType::DateTime);
  int64_t difference =
      TotalTicks(std::get<Timestamp>(sink.rows[0][1])) - TotalTicks(std::get<Timestamp>(sink.rows[0][0]));
  EXPECT_GE(difference, 0);
  EXPECT_LT(difference, 10 * kTicksPerSecond);
}

// SQL Server does not hand out again the identity values a rolled-back insert
// or a refused row used: the next row leaves a gap.
TEST_F(MessageDetailsTest, RolledBackIdentityValuesAreNotReused) {
  RunOk(*session, u"CREATE TABLE U (Id INT IDENTITY(1,1) NOT NULL, Code INT NOT NULL PRIMARY KEY)");
  const char16_t* steps[] = {
      u"INSERT INTO U (Code) VALUES (10)",
      u"BEGIN TRAN; INSERT INTO U (Code) VALUES (20), (30); ROLLBACK",
      u"INSERT INTO U (Code) VALUES (40)",
      u"INSERT INTO U (Code) VALUES (10)",  // 2627
      u"BEGIN TRAN; INSERT INTO U (Code) VALUES (50); INSERT INTO U (Code) VALUES (60), (40); COMMIT",
      u"INSERT INTO U (Code) VALUES (70)",
  };
  for (const char16_t* step : steps) Run(*session, step);
  RecordingSink rows = RunOk(*session, u"SELECT Code, Id FROM U ORDER BY Code");
  std::vector<std::pair<int64_t, int64_t>> read;
  for (const auto& row : rows.rows) read.emplace_back(std::get<int64_t>(row[0]), std::get<int64_t>(row[1]));
  const std::vector<std::pair<int64_t, int64_t>> expected = {{10, 1}, {40, 4}, {50, 6}, {70, 9}};
  EXPECT_EQ(read, expected);
}

TEST_F(MessageDetailsTest, AtAtOptionsFollowsTheSetSwitches) {
  struct Case {
    const char16_t* set;
    int64_t options;  // the documented @@OPTIONS bits
  };
  const Case cases[] = {
      {u"", 5496},  // ANSI_WARNINGS 8, ANSI_PADDING 16, ANSI_NULLS 32, ARITHABORT 64, QUOTED_IDENTIFIER 256,
                    // ANSI_NULL_DFLT_ON 1024, CONCAT_NULL_YIELDS_NULL 4096
      {u"SET NOCOUNT ON;", 5496 + 512},
      {u"SET XACT_ABORT ON; SET QUOTED_IDENTIFIER OFF;", 5496 + 16384 - 256},
      {u"SET ANSI_NULLS OFF; SET IMPLICIT_TRANSACTIONS ON;", 5496 - 32 + 2},
      {u"SET ANSI_DEFAULTS OFF;", 5496 - 8 - 16 - 32 - 256 - 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.set));
    auto fresh = Connect();
    RecordingSink sink = RunOk(*fresh, std::u16string(c.set) + u"SELECT @@OPTIONS");
    ASSERT_EQ(sink.rows.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(sink.rows[0][0]), c.options);
  }
}

}  // namespace
}  // namespace quillmoor::server::testing
