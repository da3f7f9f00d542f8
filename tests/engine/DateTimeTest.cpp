// DATETIME's 1/300 s ticks and range; DATETIME2 keeps its precision.
#include <cstring>

#include "EngineFixture.h"
#include "server/engine/DateTime.h"

namespace quillmoor::server::testing {
namespace {

struct RoundingCase {
  const char16_t* literal;
  const char16_t* expected;  // what SQL Server shows for the stored DATETIME
};

// Milliseconds shown the way SQL Server does for a DATETIME: the 1/300 s
// tick rounded to three digits.
std::u16string Show(Timestamp t) {
  CivilTime c = ToCivil(t);
  int64_t units = (t.ticks * 3 + 50'000) / 100'000;
  int64_t ms = (units % 300 * 1000 + 150) / 300;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", c.year, c.month, c.day, c.hour, c.minute,
                c.second, static_cast<long long>(ms));
  return std::u16string(buffer, buffer + std::strlen(buffer));
}

class DateTimeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE Times; USE Times; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, D DATETIME, "
                    u"D2 DATETIME2(7), D3 DATETIME2(3))");
  }
  std::unique_ptr<Session> session;
};

TEST_F(DateTimeTest, DateTimeRoundsToItsTicks) {
  const RoundingCase cases[] = {
      {u"2024-02-29 10:00:00.000", u"2024-02-29 10:00:00.000"},
      {u"2024-02-29 10:00:00.001", u"2024-02-29 10:00:00.000"},
      {u"2024-02-29 10:00:00.002", u"2024-02-29 10:00:00.003"},
      {u"2024-02-29 10:00:00.004", u"2024-02-29 10:00:00.003"},
      {u"2024-02-29 10:00:00.005", u"2024-02-29 10:00:00.007"},
      {u"2024-02-29 10:00:00.006", u"2024-02-29 10:00:00.007"},
      {u"2024-02-29 10:00:00.008", u"2024-02-29 10:00:00.007"},
      {u"2024-02-29 10:00:00.009", u"2024-02-29 10:00:00.010"},
      {u"2024-02-29 10:00:00.998", u"2024-02-29 10:00:00.997"},
      {u"2024-12-31 23:59:59.999", u"2025-01-01 00:00:00.000"},
      {u"1753-01-01T00:00:00", u"1753-01-01 00:00:00.000"},
      {u"9999-12-31 23:59:59.997", u"9999-12-31 23:59:59.997"},
      {u"20240229 08:15", u"2024-02-29 08:15:00.000"},
      {u"02/29/2024 8:15:30 PM", u"2024-02-29 20:15:30.000"},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(Printable(c.literal));
    RunOk(*session, u"DELETE FROM T; INSERT INTO T (D) VALUES (@d)", {Text(u"d", c.literal)});
    RecordingSink select = RunOk(*session, u"SELECT D FROM T");
    ASSERT_EQ(select.rows.size(), 1u);
    EXPECT_EQ(Printable(Show(std::get<Timestamp>(select.rows[0][0]))), Printable(c.expected));
  }
}

TEST_F(DateTimeTest, DateTimeTwoParameterRoundsToTheColumnsTicksAndKeepsDateTime2) {
  Timestamp t = FromCivil(CivilTime{2026, 12, 22, 3, 4, 5, 1'234'567}).value();
  RunOk(*session, u"INSERT INTO T (D, D2, D3) VALUES (@t, @t, @t)", {Time(u"t", t)});
  RecordingSink select = RunOk(*session, u"SELECT D, D2, D3 FROM T");
  EXPECT_EQ(Printable(Show(std::get<Timestamp>(select.rows.at(0)[0]))), "2026-12-22 03:04:05.123");
  EXPECT_EQ(std::get<Timestamp>(select.rows[0][1]).ticks, t.ticks);
  EXPECT_EQ(std::get<Timestamp>(select.rows[0][2]).ticks % 10'000'000, 1'230'000);
  // What was stored converts to the same tick again, however a reader rounds.
  int64_t ticks = std::get<Timestamp>(select.rows[0][0]).ticks;
  EXPECT_EQ(ticks * 3 / 100'000, (ticks * 3 + 50'000) / 100'000);
}

TEST_F(DateTimeTest, OutOfRangeAndMalformedDatesAreRefused) {
  struct Refusal {
    const char16_t* literal;
    int32_t number;
  };
  const Refusal cases[] = {{u"1752-12-31", 242}, {u"2024-02-30", 241}, {u"yesterday", 241}, {u"2024-13-01", 241}};
  for (const Refusal& c : cases) {
    SCOPED_TRACE(Printable(c.literal));
    RecordingSink sink = Run(*session, u"INSERT INTO T (D) VALUES (@d)", {Text(u"d", c.literal)});
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, c.number);
  }
  RecordingSink sink = Run(*session, u"INSERT INTO T (D) VALUES (@d)",
                           {Time(u"d", FromCivil(CivilTime{1600, 1, 1}).value())});
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].text,
            u"The conversion of a datetime2 data type to a datetime data type resulted in an out-of-range value.");
}

TEST_F(DateTimeTest, GetDateGivesTheLocalTimeRoundedToTicks) {
  Timestamp before = LocalNow();
  RunOk(*session, u"INSERT INTO T (D) VALUES (GETDATE())");
  Timestamp after = LocalNow();
  RecordingSink select = RunOk(*session, u"SELECT D FROM T");
  int64_t stored = TotalTicks(std::get<Timestamp>(select.rows.at(0)[0]));
  EXPECT_GE(stored, TotalTicks(before) - 20'000);
  EXPECT_LE(stored, TotalTicks(after) + 20'000);
}

}  // namespace
}  // namespace quillmoor::server::testing
