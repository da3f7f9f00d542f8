// DATETIME's 1/300 s ticks and range; DATETIME2 keeps its precision.
#include <cstring>

#include "EngineFixture.h"
#include "server/common/DateTime.h"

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
  // What was stored rounds to the same 1/300 s tick again.
  int64_t ticks = std::get<Timestamp>(select.rows[0][0]).ticks;
  EXPECT_EQ((ticks * 3 + 50'000) / 100'000 % 300, 37);
}

// DATETIME to DATETIME2 keeps the exact 1/300 s value, rounded to 100 ns:
// SQL Server gives .0033333 for .003 and .0066667 for .007.
TEST_F(DateTimeTest, DateTimeBecomesDateTime2AtItsExactValue) {
  RunOk(*session, u"INSERT INTO T (D) VALUES ('2024-01-01 00:00:00.003'), ('2024-01-01 00:00:00.007'), "
                  u"('2024-01-01 23:59:59.997')");
  RunOk(*session, u"INSERT INTO T (D2) VALUES (@a), (@b), (@c)",
        {Time(u"a", FromCivil(CivilTime{2024, 1, 1, 0, 0, 0, 33'333}).value(), SqlType::DateTime),
         Time(u"b", FromCivil(CivilTime{2024, 1, 1, 0, 0, 0, 66'667}).value(), SqlType::DateTime),
         Time(u"c", FromCivil(CivilTime{2024, 1, 1, 23, 59, 59, 9'966'667}).value(), SqlType::DateTime)});
  RecordingSink d = RunOk(*session, u"SELECT D FROM T WHERE D2 IS NULL ORDER BY Id");
  RecordingSink d2 = RunOk(*session, u"SELECT D2 FROM T WHERE D IS NULL ORDER BY Id");
  const int64_t expected[] = {33'333, 66'667, 9'966'667};
  ASSERT_EQ(d.rows.size(), 3u);
  ASSERT_EQ(d2.rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<Timestamp>(d.rows[i][0]).ticks % kTicksPerSecond, expected[i]);
    EXPECT_EQ(std::get<Timestamp>(d2.rows[i][0]).ticks % kTicksPerSecond, expected[i]);
  }
}

// How SQL Server reads date and time texts: the forms it always reads, the
// numeric forms in the DATEFORMAT or LANGUAGE order, and what it refuses.
TEST_F(DateTimeTest, DateTextsAreReadAsSqlServerReadsThem) {
  struct Case {
    const char16_t* set;
    const char16_t* column;
    const char16_t* text;
    const char16_t* expected;  // the stored value, or nullptr for an error
    int32_t number = 0;
  };
  const Case cases[] = {
      {u"", u"D", u"2023-02-30", nullptr, 242},                 // no such day: out of range for DATETIME
      {u"", u"D", u"2023-13-01", nullptr, 242},                 // month 13
      {u"", u"D", u"13/01/2023", nullptr, 242},                 // month 13 in mdy
      {u"", u"D", u"2023-01-01 24:00:00", nullptr, 242},
      {u"", u"D2", u"2023-02-30", nullptr, 241},                // DATETIME2 calls it a conversion failure
      {u"", u"D", u"2023-01-01 00:00:00.0049", nullptr, 241},   // DATETIME takes three fraction digits
      {u"", u"D2", u"2023-01-01 00:00:00.0049", u"2023-01-01 00:00:00.0049000"},
      {u"", u"D2", u"2023-01-01 00:00:00.12345678", nullptr, 241},
      {u"", u"D", u"2023-01-01 01:01:01:12", u"2023-01-01 01:01:01.0133333"},  // colon: milliseconds, .013
      {u"", u"D", u"2023-01-01 01:01:01.12", u"2023-01-01 01:01:01.1200000"},
      {u"", u"D2", u"2023-01-01 01:01:01:12", nullptr, 241},    // no colon form for DATETIME2
      {u"", u"D", u"yesterday", nullptr, 241},
      {u"", u"D", u"01/02/2023", u"2023-01-02 00:00:00.0000000"},
      {u"SET DATEFORMAT dmy;", u"D", u"01/02/2023", u"2023-02-01 00:00:00.0000000"},
      {u"SET DATEFORMAT ymd;", u"D", u"23.02.01", u"2023-02-01 00:00:00.0000000"},
      {u"SET LANGUAGE british;", u"D", u"01/02/2023", u"2023-02-01 00:00:00.0000000"},
      {u"SET LANGUAGE Deutsch;", u"D", u"13.01.2023", u"2023-01-13 00:00:00.0000000"},
      {u"SET LANGUAGE british; SET LANGUAGE us_english;", u"D", u"01/02/2023", u"2023-01-02 00:00:00.0000000"},
      // yyyy-mm-dd is year-day-month for DATETIME when the day comes first...
      {u"SET DATEFORMAT dmy;", u"D", u"2023-01-02", u"2023-02-01 00:00:00.0000000"},
      // ... but not with the ISO 'T', not unseparated, and never for DATETIME2.
      {u"SET DATEFORMAT dmy;", u"D", u"2023-01-02T10:20:30", u"2023-01-02 10:20:30.0000000"},
      {u"SET DATEFORMAT dmy;", u"D", u"20230102", u"2023-01-02 00:00:00.0000000"},
      {u"SET DATEFORMAT ydm;", u"D", u"20230102 10:20", u"2023-01-02 10:20:00.0000000"},
      {u"SET DATEFORMAT dmy;", u"D2", u"2023-01-02", u"2023-01-02 00:00:00.0000000"},
      {u"SET LANGUAGE british;", u"D", u"2023-01-02T00:00:00.997", u"2023-01-02 00:00:00.9966667"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(std::u16string(c.set) + c.column + u" " + c.text));
    auto fresh = Connect(u"Times");
    RunOk(*fresh, u"DELETE FROM T");
    RecordingSink sink = Run(*fresh, std::u16string(c.set) + u"INSERT INTO T (" + c.column + u") VALUES (@v)",
                             {Text(u"v", c.text)});
    if (!c.expected) {
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].number, c.number);
      continue;
    }
    ASSERT_TRUE(sink.errors.empty()) << Printable(sink.errors[0].text);
    RecordingSink select = RunOk(*fresh, std::u16string(u"SELECT ") + c.column + u" FROM T");
    ASSERT_EQ(select.rows.size(), 1u);
    EXPECT_EQ(Printable(FormatTimestamp(std::get<Timestamp>(select.rows[0][0]), 7)), Printable(c.expected));
  }
}

TEST_F(DateTimeTest, SetLanguageReportsItselfAndAtAtLanguage) {
  RecordingSink sink = RunOk(*session, u"SET LANGUAGE british; SELECT @@LANGUAGE");
  ASSERT_FALSE(sink.infos.empty());
  EXPECT_EQ(sink.infos[0].number, 5703);
  EXPECT_EQ(sink.infos[0].text, u"Changed language setting to British.");
  EXPECT_EQ(std::get<std::u16string>(sink.rows.at(0)[0]), u"British");
  EXPECT_EQ(Run(*session, u"SET LANGUAGE Klingon").errors.at(0).number, 2740);
}

TEST_F(DateTimeTest, OutOfRangeAndMalformedDatesAreRefused) {
  struct Refusal {
    const char16_t* literal;
    int32_t number;
  };
  const Refusal cases[] = {{u"1752-12-31", 242}, {u"2024-02-30", 242}, {u"yesterday", 241}, {u"2024-13-01", 242}};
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
