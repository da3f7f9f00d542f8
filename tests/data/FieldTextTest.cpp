#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "data/FieldText.h"
#include "data/FieldTypes.h"

namespace quillmoor::data {
namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);

TEST(FieldText, DateTimeShowsTheTimeOnlyWhenItIsNotMidnight) {
  EXPECT_EQ(FieldTextFormatter(kGerman).DateTimeText(Timestamp{2026, 12, 22, 0, 0, 0, 0}), u"22.12.26"_qs);
  EXPECT_EQ(FieldTextFormatter(kGerman).DateTimeText(Timestamp{2026, 12, 22, 0, 0, 0, 500000000}), u"22.12.26"_qs);
  EXPECT_EQ(FieldTextFormatter(kGerman).DateTimeText(Timestamp{2026, 12, 22, 15, 4, 5, 0}), u"22.12.26 15:04:05"_qs);
  EXPECT_EQ(FieldTextFormatter(kGerman).DateTimeText(Timestamp{2026, 1, 2, 0, 0, 1, 0}), u"02.01.26 00:00:01"_qs);
}

TEST(FieldText, LongTimeLosesItsTimeZone) {
  for (const QLocale& locale : {kGerman, kAmerican, QLocale::c()}) {
    ASSERT_TRUE(locale.timeFormat(QLocale::LongFormat).contains(u't')) << locale.name().toStdString();
    const QString format = TimeFormatWithoutZone(locale);
    EXPECT_FALSE(format.contains(u't')) << format.toStdString();
    EXPECT_FALSE(format.endsWith(u' '));
  }
  const QString text = FieldTextFormatter(kAmerican).DateTimeText(Timestamp{2026, 12, 22, 15, 4, 5, 0});
  EXPECT_TRUE(text.startsWith(u"12/22/26 3:04:05"_qs)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u"PM"_qs)) << text.toStdString();
}

// The precompiled formats give QLocale's own text in every locale Qt knows.
TEST(FieldText, PrecompiledFormatsMatchQLocale) {
  const QDate dates[] = {QDate(2026, 12, 22), QDate(2001, 2, 3), QDate(1999, 10, 31)};
  const QTime times[] = {QTime(0, 0, 1), QTime(9, 5, 7), QTime(12, 30, 0), QTime(23, 59, 59)};
  for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString timeFormat = TimeFormatWithoutZone(locale);
    const DateTimeFormat date(locale, dateFormat, DateTimeFormat::Kind::Date);
    const DateTimeFormat time(locale, timeFormat, DateTimeFormat::Kind::Time);
    for (const QDate& d : dates) {
      const Timestamp value{static_cast<int16_t>(d.year()), static_cast<uint8_t>(d.month()), static_cast<uint8_t>(d.day())};
      ASSERT_EQ(date.Text(value), locale.toString(d, dateFormat)) << locale.name().toStdString();
    }
    for (const QTime& t : times) {
      const Timestamp value{2026, 1, 1, static_cast<uint8_t>(t.hour()), static_cast<uint8_t>(t.minute()), static_cast<uint8_t>(t.second())};
      ASSERT_EQ(time.Text(value), locale.toString(t, timeFormat)) << locale.name().toStdString();
    }
  }
}

// One format object formats value after value, keeping its last text: each
// value still gets its own text, whether its day, year or time differs from
// the value before or not, and QLocale's own path (digits of their own, a
// pattern letter the pieces do not handle) keeps milliseconds apart.
TEST(FieldText, ValueAfterValueEachGetsItsOwnText) {
  struct Case {
    QLocale locale;
    QString format;
    DateTimeFormat::Kind kind;
    Timestamp value;
    std::u16string_view text;
  };
  const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
  const QString germanDate = u"dd.MM.yy"_qs, usDate = u"M/d/yy"_qs, cDate = u"d MMM yyyy"_qs;
  const QString digitsDate = u"d/M/yyyy"_qs, seconds = u"hh:mm:ss"_qs, millis = u"hh:mm:ss.zzz"_qs;
  using K = DateTimeFormat::Kind;
  const std::vector<std::vector<Case>> sequences = {
      {{kGerman, germanDate, K::Date, {2026, 12, 22, 15, 4, 5, 0}, u"22.12.26"},
       {kGerman, germanDate, K::Date, {2026, 12, 22, 0, 0, 0, 0}, u"22.12.26"},
       {kGerman, germanDate, K::Date, {2026, 12, 23, 0, 0, 0, 0}, u"23.12.26"},
       {kGerman, germanDate, K::Date, {2026, 11, 23, 0, 0, 0, 0}, u"23.11.26"},
       {kGerman, germanDate, K::Date, {2025, 11, 23, 0, 0, 0, 0}, u"23.11.25"},
       {kGerman, germanDate, K::Date, {2026, 12, 22, 9, 0, 0, 0}, u"22.12.26"}},
      {{kAmerican, usDate, K::Date, {2026, 1, 2, 8, 0, 0, 0}, u"1/2/26"},
       {kAmerican, usDate, K::Date, {2026, 2, 1, 8, 0, 0, 0}, u"2/1/26"},
       {kAmerican, usDate, K::Date, {2126, 2, 1, 8, 0, 0, 0}, u"2/1/26"},
       {kAmerican, usDate, K::Date, {2026, 12, 31, 8, 0, 0, 0}, u"12/31/26"}},
      {{QLocale::c(), cDate, K::Date, {2026, 3, 9, 0, 0, 0, 0}, u"9 Mar 2026"},
       {QLocale::c(), cDate, K::Date, {2026, 3, 10, 0, 0, 0, 0}, u"10 Mar 2026"}},
      {{arabic, digitsDate, K::Date, {2026, 12, 22, 0, 0, 0, 0}, u"\u0662\u0662/\u0661\u0662/\u0662\u0660\u0662\u0666"},
       {arabic, digitsDate, K::Date, {2026, 12, 22, 1, 0, 0, 0}, u"\u0662\u0662/\u0661\u0662/\u0662\u0660\u0662\u0666"},
       {arabic, digitsDate, K::Date, {2026, 12, 3, 0, 0, 0, 0}, u"\u0663/\u0661\u0662/\u0662\u0660\u0662\u0666"}},
      {{kGerman, seconds, K::Time, {2026, 1, 1, 15, 4, 5, 250000000}, u"15:04:05"},
       {kGerman, seconds, K::Time, {2026, 1, 1, 15, 4, 5, 750000000}, u"15:04:05"},
       {kGerman, seconds, K::Time, {2026, 1, 2, 15, 4, 6, 0}, u"15:04:06"},
       {kGerman, seconds, K::Time, {2026, 1, 2, 15, 5, 6, 0}, u"15:05:06"},
       {kGerman, seconds, K::Time, {2026, 1, 2, 16, 5, 6, 0}, u"16:05:06"}},
      {{QLocale::c(), millis, K::Time, {2026, 1, 1, 15, 4, 5, 250000000}, u"15:04:05.250"},
       {QLocale::c(), millis, K::Time, {2026, 1, 1, 15, 4, 5, 750000000}, u"15:04:05.750"},
       {QLocale::c(), millis, K::Time, {2026, 1, 1, 15, 4, 6, 750000000}, u"15:04:06.750"}},
  };
  for (const std::vector<Case>& sequence : sequences) {
    const DateTimeFormat format(sequence.front().locale, sequence.front().format, sequence.front().kind);
    for (const Case& c : sequence)
      EXPECT_EQ(format.Text(c.value), QString::fromUtf16(c.text.data(), c.text.size())) << c.format.toStdString();
  }
}

// A formatter's date-times, one after another, as the memo's lines show them.
TEST(FieldText, DateTimesOneAfterAnotherShowTheirOwnDayAndTime) {
  const FieldTextFormatter formatter(kGerman);
  const std::pair<Timestamp, std::u16string_view> values[] = {
      {{2026, 1, 1, 8, 0, 0, 0}, u"01.01.26 08:00:00"},  {{2026, 1, 1, 8, 0, 1, 0}, u"01.01.26 08:00:01"},
      {{2026, 1, 2, 0, 0, 0, 0}, u"02.01.26"},           {{2026, 1, 2, 0, 0, 1, 0}, u"02.01.26 00:00:01"},
      {{2026, 1, 1, 0, 0, 1, 0}, u"01.01.26 00:00:01"},  {{2027, 1, 1, 0, 0, 1, 0}, u"01.01.27 00:00:01"},
  };
  for (const auto& [value, text] : values)
    EXPECT_EQ(formatter.DateTimeText(value), QString::fromUtf16(text.data(), text.size()));
}

// Text and TextView agree on every kind of value, scratch reused between them.
TEST(FieldText, StoredValuesAsText) {
  const FieldType* types[] = {&FieldTypeFor(SQL_INTEGER), &FieldTypeFor(SQL_BIT), &FieldTypeFor(SQL_WVARCHAR),
                              &FieldTypeFor(SQL_TYPE_TIMESTAMP)};
  RowStore store({StoredType::Integer, StoredType::Boolean, StoredType::Text, StoredType::DateTime});
  const std::u16string text = u"Ёлка 🎄";
  store.AppendInteger(0, -42);
  store.AppendInteger(1, 1);
  store.AppendText(2, text.data(), text.size());
  store.AppendTimestamp(3, Timestamp{2026, 12, 22, 0, 0, 0, 0});
  store.EndRow();
  for (int c = 0; c < 4; ++c) store.AppendNull(c);
  store.EndRow();
  store.AppendInteger(0, std::numeric_limits<int64_t>::min());
  store.AppendInteger(1, 0);
  store.AppendText(2, nullptr, 0);
  store.AppendTimestamp(3, Timestamp{2026, 1, 2, 3, 4, 5, 0});
  store.EndRow();
  const FieldTextFormatter formatter(kGerman);
  const QString expected[3][4] = {{u"-42"_qs, u"True"_qs, QString::fromStdU16String(text), u"22.12.26"_qs},
                                  {},
                                  {u"-9223372036854775808"_qs, u"False"_qs, {}, u"02.01.26 03:04:05"_qs}};
  std::vector<char16_t> scratch(40, u'x');
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(formatter.Text(*types[c], store, row, c), expected[row][c]) << row << "," << c;
      EXPECT_EQ(formatter.TextView(*types[c], store, row, c, scratch), expected[row][c]) << row << "," << c;
    }
}

// A line holds the views of all its fields at once: the texts of two
// date-times, a date and a time of one row stay each its own.
TEST(FieldText, ViewsOfOneRowHeldTogetherKeepTheirTexts) {
  const FieldType* types[] = {&FieldTypeFor(SQL_TYPE_TIMESTAMP), &FieldTypeFor(SQL_TYPE_TIMESTAMP),
                              &FieldTypeFor(SQL_TYPE_TIMESTAMP), &FieldTypeFor(SQL_TYPE_DATE), &FieldTypeFor(-154),
                              &FieldTypeFor(-154)};
  RowStore store({StoredType::DateTime, StoredType::DateTime, StoredType::DateTime, StoredType::DateTime,
                  StoredType::DateTime, StoredType::DateTime});
  store.AppendTimestamp(0, Timestamp{2026, 12, 22, 15, 4, 5, 0});
  store.AppendTimestamp(1, Timestamp{2025, 1, 2, 0, 0, 0, 0});
  store.AppendTimestamp(2, Timestamp{2024, 3, 4, 6, 7, 8, 0});
  store.AppendTimestamp(3, Timestamp{2023, 5, 6, 0, 0, 0, 0});
  store.AppendTimestamp(4, Timestamp{1900, 1, 1, 9, 10, 11, 0});
  store.AppendTimestamp(5, Timestamp{1900, 1, 1, 12, 13, 14, 0});
  store.EndRow();
  const FieldTextFormatter formatter(kGerman);
  std::vector<char16_t> scratch[6];
  QStringView views[6];
  for (int c = 0; c < 6; ++c) views[c] = formatter.TextView(*types[c], store, 0, c, scratch[c]);
  const std::u16string_view expected[6] = {u"22.12.26 15:04:05", u"02.01.25", u"04.03.24 06:07:08",
                                           u"06.05.23",          u"09:10:11", u"12:13:14"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(views[c], QStringView(expected[c].data(), expected[c].size())) << c;
}

std::vector<unsigned char> Raw(const void* value, std::size_t bytes) {
  const auto* first = static_cast<const unsigned char*>(value);
  return {first, first + bytes};
}
std::vector<unsigned char> Int64(int64_t value) { return Raw(&value, sizeof value); }
std::vector<unsigned char> Double(double value) { return Raw(&value, sizeof value); }
std::vector<unsigned char> Float(float value) { return Raw(&value, sizeof value); }
std::vector<unsigned char> Ascii(std::string_view text) { return Raw(text.data(), text.size()); }
std::vector<unsigned char> Utf16(std::u16string_view text) { return Raw(text.data(), 2 * text.size()); }
std::vector<unsigned char> Stamp(int year, int month, int day, int hour, int minute, int second) {
  SQL_TIMESTAMP_STRUCT t{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                         static_cast<SQLUSMALLINT>(day), static_cast<SQLUSMALLINT>(hour),
                         static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second), 0};
  return Raw(&t, sizeof t);
}
std::vector<unsigned char> Guid() {
  SQLGUID guid{0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}};
  return Raw(&guid, sizeof guid);
}

// One SQL type's column as the driver describes it, the C type and room it
// is bound with, a value as the driver hands it over, and the text the grid
// and the memo show for it.
struct FetchedValue {
  int sqlType;
  std::size_t size;
  int digits;
  int cType;
  std::size_t elementBytes;  // 0: read in pieces
  bool rightAligned;
  std::vector<unsigned char> value;
  std::u16string_view text;
};

// SMALLDATETIME and DATETIME2 come as timestamps, MONEY as a decimal of
// scale 4, sql_variant (-150) as the driver's wide text.
TEST(FieldText, EveryTypeBindsKeepsAndShowsItsValues) {
  const FetchedValue cases[] = {
      {SQL_INTEGER, 10, 0, SQL_C_SBIGINT, 8, true, Int64(-42), u"-42"},
      {SQL_SMALLINT, 5, 0, SQL_C_SBIGINT, 8, true, Int64(32767), u"32767"},
      {SQL_TINYINT, 3, 0, SQL_C_SBIGINT, 8, true, Int64(255), u"255"},
      {SQL_BIGINT, 19, 0, SQL_C_SBIGINT, 8, true, Int64(std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
      {SQL_BIT, 1, 0, SQL_C_SBIGINT, 8, false, Int64(1), u"True"},
      {SQL_BIT, 1, 0, SQL_C_SBIGINT, 8, false, Int64(0), u"False"},
      {SQL_DECIMAL, 10, 2, SQL_C_CHAR, 14, true, Ascii("1.5"), u"1.50"},
      {SQL_DECIMAL, 10, 2, SQL_C_CHAR, 14, true, Ascii("-.5"), u"-0.50"},
      {SQL_DECIMAL, 10, 2, SQL_C_CHAR, 14, true, Ascii("123"), u"123.00"},
      {SQL_DECIMAL, 19, 4, SQL_C_CHAR, 23, true, Ascii("-922337203685477.5808"), u"-922337203685477.5808"},
      {SQL_DECIMAL, 19, 4, SQL_C_CHAR, 23, true, Ascii("1234.56"), u"1234.5600"},
      {SQL_NUMERIC, 5, 0, SQL_C_CHAR, 9, true, Ascii("-12"), u"-12"},
      {SQL_NUMERIC, 38, 38, SQL_C_CHAR, 42, true, Ascii(".1"), u"0.10000000000000000000000000000000000000"},
      {SQL_FLOAT, 15, 0, SQL_C_DOUBLE, 8, true, Double(0.1), u"0.1"},
      {SQL_FLOAT, 15, 0, SQL_C_DOUBLE, 8, true, Double(1e20), u"1E+20"},
      {SQL_FLOAT, 15, 0, SQL_C_DOUBLE, 8, true, Double(-2.5e-7), u"-2.5E-07"},
      {SQL_REAL, 7, 0, SQL_C_FLOAT, 4, true, Float(0.1f), u"0.1"},
      {SQL_REAL, 7, 0, SQL_C_FLOAT, 4, true, Float(123456.0f), u"123456"},
      {SQL_TYPE_TIMESTAMP, 23, 3, SQL_C_TYPE_TIMESTAMP, 16, false, Stamp(2026, 12, 22, 15, 4, 5), u"22.12.26 15:04:05"},
      {SQL_TYPE_TIMESTAMP, 16, 0, SQL_C_TYPE_TIMESTAMP, 16, false, Stamp(2026, 12, 22, 0, 0, 0), u"22.12.26"},
      {SQL_TYPE_DATE, 10, 0, SQL_C_TYPE_TIMESTAMP, 16, false, Stamp(2026, 1, 2, 0, 0, 0), u"02.01.26"},
      {-154, 16, 7, SQL_C_TYPE_TIMESTAMP, 16, false, Stamp(1900, 1, 1, 15, 4, 5), u"15:04:05"},
      {-154, 16, 7, SQL_C_TYPE_TIMESTAMP, 16, false, Stamp(1900, 1, 1, 0, 0, 0), u"00:00:00"},
      {SQL_WVARCHAR, 50, 0, SQL_C_BINARY, 102, false, Utf16(u"Ёлка 税务"), u"Ёлка 税务"},
      {SQL_WCHAR, 4, 0, SQL_C_BINARY, 10, false, Utf16(u"ab  "), u"ab  "},
      {SQL_WLONGVARCHAR, 0, 0, SQL_C_WCHAR, 0, false, Utf16(u"long"), u"long"},
      {SQL_VARCHAR, 20, 0, SQL_C_WCHAR, 42, false, Utf16(u"café"), u"café"},
      {SQL_CHAR, 3, 0, SQL_C_WCHAR, 8, false, Utf16(u"abc"), u"abc"},
      {SQL_LONGVARCHAR, 0, 0, SQL_C_WCHAR, 0, false, Utf16(u"text"), u"text"},
      {SQL_GUID, 36, 0, SQL_C_GUID, 16, false, Guid(), u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {SQL_VARBINARY, 8, 0, SQL_C_BINARY, 8, false, {0x01, 0xAB, 0x00}, u"0x01AB00"},
      {SQL_VARBINARY, 8, 0, SQL_C_BINARY, 8, false, {}, u"0x"},
      {SQL_BINARY, 2, 0, SQL_C_BINARY, 2, false, {0xFF, 0x0F}, u"0xFF0F"},
      {SQL_LONGVARBINARY, 0, 0, SQL_C_BINARY, 0, false, {0xDE, 0xAD}, u"0xDEAD"},
      {-150, 8016, 0, SQL_C_WCHAR, 0, false, Utf16(u"42"), u"42"},
  };
  const FieldTextFormatter formatter(kGerman);
  for (const FetchedValue& c : cases) {
    const FieldType& type = FieldTypeFor(c.sqlType);
    const ColumnDescription described{c.sqlType, c.size, c.digits};
    const ColumnBinding binding = type.bind(described);
    EXPECT_EQ(binding.cType, c.cType) << type.name;
    EXPECT_EQ(binding.elementBytes, c.elementBytes) << type.name;
    EXPECT_EQ(type.rightAligned, c.rightAligned) << type.name;
    RowStore rows({type.stored});
    type.keep(rows, 0, c.value.data(), c.value.size(), described);
    rows.EndRow();
    EXPECT_EQ(formatter.Text(type, rows, 0, 0), QString::fromUtf16(c.text.data(), c.text.size())) << type.name;
  }
}

}  // namespace
}  // namespace quillmoor::data
