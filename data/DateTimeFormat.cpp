#include "data/DateTimeFormat.h"

#include <QDate>
#include <QTime>
#include <algorithm>


namespace quillmoor::data {
namespace {

qsizetype LongestOf(const QStringList& texts) {
  qsizetype longest = 0;
  for (const QString& text : texts) longest = std::max(longest, text.size());
  return longest;
}

}  // namespace

DateTimeFormat::DateTimeFormat(const QLocale& locale, const QString& format, Kind kind)
    : locale_(locale), format_(format), kind_(kind), am_(locale.amText()), pm_(locale.pmText()), amUpper_(am_.toUpper()),
      pmUpper_(pm_.toUpper()), amLower_(am_.toLower()), pmLower_(pm_.toLower()) {
  for (int month = 1; month <= 12; ++month) {
    monthNames_.append(locale.monthName(month, QLocale::ShortFormat));
    longMonthNames_.append(locale.monthName(month, QLocale::LongFormat));
  }
  for (int day = 1; day <= 7; ++day) {
    dayNames_.append(locale.dayName(day, QLocale::ShortFormat));
    longDayNames_.append(locale.dayName(day, QLocale::LongFormat));
  }
  // Locales with digits of their own, and rarer pattern letters, are left to QLocale.
  compiled_ = locale.zeroDigit() == u"0"_qs && Compile(format);
  if (!compiled_) return;
  longest_ = MeasureLongest();
  units_.resize(static_cast<std::size_t>(longest_));
}

// Splits the format into the numeric fields and AM/PM marks of a date or a
// time; false for any other pattern letter or quoting it does not handle.
bool DateTimeFormat::Compile(const QString& format) {
  const bool forTime = kind_ == Kind::Time;
  bool hasAmPm = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    qsizetype run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == u'\'') {
      const qsizetype close = format.indexOf(u'\'', i + 1);
      if (close < 0 || close == i + 1) return false;
      parts_.push_back({Piece::Literal, format.mid(i + 1, close - i - 1)});
      i = close + 1;
      continue;
    }
    if (!c.isLetter()) {
      parts_.push_back({Piece::Literal, QString(c)});
      ++i;
      continue;
    }
    Piece piece;
    static constexpr Piece kDays[] = {Piece::Day, Piece::Day2, Piece::DayName, Piece::LongDayName};
    static constexpr Piece kMonths[] = {Piece::Month, Piece::Month2, Piece::MonthName, Piece::LongMonthName};
    if (!forTime && c == u'd' && run <= 4) piece = kDays[run - 1];
    else if (!forTime && c == u'M' && run <= 4) piece = kMonths[run - 1];
    else if (!forTime && c == u'y' && (run == 2 || run == 4)) piece = run == 2 ? Piece::Year2 : Piece::Year4;
    else if (forTime && c == u'h' && run <= 2) piece = run == 1 ? Piece::Hour12 : Piece::Hour12_2;
    else if (forTime && c == u'H' && run <= 2) piece = run == 1 ? Piece::Hour : Piece::Hour2;
    else if (forTime && c == u'm' && run <= 2) piece = run == 1 ? Piece::Minute : Piece::Minute2;
    else if (forTime && c == u's' && run <= 2) piece = run == 1 ? Piece::Second : Piece::Second2;
    else if (forTime && (c == u'A' || c == u'a') && run == 1) {
      const QChar next = i + 1 < format.size() ? format[i + 1] : QChar();
      if (next == u'P' || next == u'p') {
        ++run;
        piece = c == u'A' && next == u'P' ? Piece::AmPmUpper : c == u'a' && next == u'p' ? Piece::AmPmLower : Piece::AmPmAsIs;
      } else {
        piece = c == u'A' ? Piece::AmPmUpper : Piece::AmPmLower;
      }
      hasAmPm = true;
    } else {
      return false;
    }
    parts_.push_back({piece, {}});
    i += run;
  }
  // Without an AM/PM mark, h counts the hours of the whole day.
  if (!hasAmPm)
    for (auto& part : parts_) {
      if (part.piece == Piece::Hour12) part.piece = Piece::Hour;
      if (part.piece == Piece::Hour12_2) part.piece = Piece::Hour2;
    }
  return true;
}

void DateTimeFormat::WriteTo(TextWriter& text, const Timestamp& value) const {
  const int hour12 = value.hour % 12 == 0 ? 12 : value.hour % 12;
  const bool morning = value.hour < 12;
  for (const Part& part : parts_) {
    switch (part.piece) {
      case Piece::Literal: text.Put(part.literal); break;
      case Piece::Day: text.PutDigits(value.day, 1); break;
      case Piece::Day2: text.PutDigits(value.day, 2); break;
      case Piece::DayName: text.Put(dayNames_[QDate(value.year, value.month, value.day).dayOfWeek() - 1]); break;
      case Piece::LongDayName: text.Put(longDayNames_[QDate(value.year, value.month, value.day).dayOfWeek() - 1]); break;
      case Piece::MonthName: text.Put(monthNames_[value.month - 1]); break;
      case Piece::LongMonthName: text.Put(longMonthNames_[value.month - 1]); break;
      case Piece::Month: text.PutDigits(value.month, 1); break;
      case Piece::Month2: text.PutDigits(value.month, 2); break;
      case Piece::Year2: text.PutDigits(static_cast<uint64_t>(std::max<int>(value.year, 0)) % 100, 2); break;
      case Piece::Year4: text.PutDigits(static_cast<uint64_t>(std::max<int>(value.year, 0)), 4); break;
      case Piece::Hour12: text.PutDigits(hour12, 1); break;
      case Piece::Hour12_2: text.PutDigits(hour12, 2); break;
      case Piece::Hour: text.PutDigits(value.hour, 1); break;
      case Piece::Hour2: text.PutDigits(value.hour, 2); break;
      case Piece::Minute: text.PutDigits(value.minute, 1); break;
      case Piece::Minute2: text.PutDigits(value.minute, 2); break;
      case Piece::Second: text.PutDigits(value.second, 1); break;
      case Piece::Second2: text.PutDigits(value.second, 2); break;
      case Piece::AmPmUpper: text.Put(morning ? amUpper_ : pmUpper_); break;
      case Piece::AmPmLower: text.Put(morning ? amLower_ : pmLower_); break;
      case Piece::AmPmAsIs: text.Put(morning ? am_ : pm_); break;
    }
  }
}

// The most text each piece can write: numbers up to five digits (a year),
// names and marks their longest.
qsizetype DateTimeFormat::MeasureLongest() const {
  qsizetype longest = 0;
  for (const Part& part : parts_) {
    switch (part.piece) {
      case Piece::Literal: longest += part.literal.size(); break;
      case Piece::DayName: longest += LongestOf(dayNames_); break;
      case Piece::LongDayName: longest += LongestOf(longDayNames_); break;
      case Piece::MonthName: longest += LongestOf(monthNames_); break;
      case Piece::LongMonthName: longest += LongestOf(longMonthNames_); break;
      case Piece::AmPmUpper: case Piece::AmPmLower: case Piece::AmPmAsIs:
        longest += LongestOf({am_, pm_, amUpper_, pmUpper_, amLower_, pmLower_});
        break;
      default: longest += 5; break;
    }
  }
  return longest;
}

QStringView DateTimeFormat::Text(const Timestamp& value) const {
  const int64_t key = KeyOf(value);
  if (!cached_ || key != cachedKey_) {
    Format(value);
    cachedKey_ = key;
    cached_ = true;
  }
  if (!compiled_) return localeText_;
  return QStringView(units_.data(), unitsUsed_);
}

// Milliseconds count only where QLocale writes the time: the compiled
// pieces show none.
int64_t DateTimeFormat::KeyOf(const Timestamp& value) const {
  if (kind_ == Kind::Date) return (int64_t{value.year} * 16 + value.month) * 32 + value.day;
  const int64_t seconds = (int64_t{value.hour} * 64 + value.minute) * 64 + value.second;
  return compiled_ ? seconds : seconds * 1000 + value.nanoseconds / 1000000;
}

void DateTimeFormat::Format(const Timestamp& value) const {
  if (compiled_) {
    TextWriter text(units_.data());
    WriteTo(text, value);
    unitsUsed_ = text.Next() - units_.data();
    return;
  }
  if (kind_ == Kind::Date) {
    localeText_ = locale_.toString(QDate(value.year, value.month, value.day), format_);
  } else {
    const QTime time(value.hour, value.minute, value.second, static_cast<int>(value.nanoseconds / 1000000));
    localeText_ = locale_.toString(time, format_);
  }
}

}  // namespace quillmoor::data
