// A locale's date or time format, split once into pieces so that a whole
// result set of date-times is formatted without parsing the format per value.
// The last text made is kept: the rows of a table read mostly share their
// day, so most dates are not formatted again. One formatter serves one
// thread.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "data/RowStore.h"
#include "data/TextAppender.h"

namespace quillmoor::data {

class DateTimeFormat {
 public:
  enum class Kind { Date, Time };
  DateTimeFormat(const QLocale& locale, const QString& format, Kind kind);
  // The same text as locale.toString(the value's date or time of day,
  // format), valid until the next call.
  QStringView Text(const Timestamp& value) const;

 private:
  enum class Piece {
    Literal, Day, Day2, DayName, LongDayName, Month, Month2, MonthName, LongMonthName, Year2, Year4,
    Hour12, Hour12_2, Hour, Hour2, Minute, Minute2, Second, Second2, AmPmUpper, AmPmLower, AmPmAsIs
  };
  struct Part {
    Piece piece;
    QString literal;
  };
  bool Compile(const QString& format);
  qsizetype MeasureLongest() const;
  // What the text depends on: the day, or the time of day.
  int64_t KeyOf(const Timestamp& value) const;
  void Format(const Timestamp& value) const;
  // Formats split into pieces (the usual case) write straight into room for
  // longest_ code units.
  void WriteTo(TextWriter& text, const Timestamp& value) const;

  QLocale locale_;
  QString format_;
  Kind kind_;
  // The system locale asks the operating system on every call: asked once.
  QString am_, pm_, amUpper_, pmUpper_, amLower_, pmLower_;
  QStringList monthNames_, longMonthNames_, dayNames_, longDayNames_;  // from January, from Monday
  bool compiled_ = false;  // else every value goes through QLocale
  std::vector<Part> parts_;
  qsizetype longest_ = 0;  // the most text the compiled pieces write
  // The last value's key and its text: in units_ when compiled, else in
  // localeText_.
  mutable bool cached_ = false;
  mutable int64_t cachedKey_ = 0;
  mutable std::vector<char16_t> units_;
  mutable QString localeText_;
  mutable qsizetype unitsUsed_ = 0;
};

}  // namespace quillmoor::data
