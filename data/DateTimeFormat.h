// A locale's date or time format, split once into pieces so that a whole
// result set of date-times is formatted without parsing the format per value.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

#include "data/RowStore.h"
#include "data/TextAppender.h"

namespace quillmoor::data {

class DateTimeFormat {
 public:
  enum class Kind { Date, Time };
  DateTimeFormat(const QLocale& locale, const QString& format, Kind kind);
  // Appends the same text as locale.toString(the value's date or time of
  // day, format).
  void AppendTo(QString& out, const Timestamp& value) const;

  // Formats split into pieces (the usual case) write straight into an
  // appender that has room for LongestText() more code units.
  bool Compiled() const { return compiled_; }
  qsizetype LongestText() const { return longest_; }
  void WriteTo(TextAppender& text, const Timestamp& value) const;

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

  QLocale locale_;
  QString format_;
  Kind kind_;
  // The system locale asks the operating system on every call: asked once.
  QString am_, pm_, amUpper_, pmUpper_, amLower_, pmLower_;
  QStringList monthNames_, longMonthNames_, dayNames_, longDayNames_;  // from January, from Monday
  bool compiled_ = false;  // else every value goes through QLocale
  std::vector<Part> parts_;
  qsizetype longest_ = 0;  // the most text the compiled pieces write
};

}  // namespace quillmoor::data
