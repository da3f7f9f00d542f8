#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <limits>

#include "data/FieldText.h"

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
      QString text;
      date.AppendTo(text, value);
      ASSERT_EQ(text, locale.toString(d, dateFormat)) << locale.name().toStdString();
    }
    for (const QTime& t : times) {
      const Timestamp value{2026, 1, 1, static_cast<uint8_t>(t.hour()), static_cast<uint8_t>(t.minute()), static_cast<uint8_t>(t.second())};
      QString text;
      time.AppendTo(text, value);
      ASSERT_EQ(text, locale.toString(t, timeFormat)) << locale.name().toStdString();
    }
  }
}

// Text and TextView agree on every kind of value, scratch reused between them.
TEST(FieldText, StoredValuesAsText) {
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
  QString scratch = u"left over from a longer value"_qs;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(formatter.Text(store, row, c), expected[row][c]) << row << "," << c;
      EXPECT_EQ(formatter.TextView(store, row, c, scratch), expected[row][c]) << row << "," << c;
    }
}

}  // namespace
}  // namespace quillmoor::data
