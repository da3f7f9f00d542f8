// A locale's date or time format, split once into pieces so that a whole
// result set of date-times is formatted without parsing the format per value.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <vector>

#include "data/RowStore.h"

namespace quillmoor::data {

class DateFormat {
 public:
  DateFormat(const QLocale& locale, const QString& format);
  // Appends the same text as locale.toString(the value's date, format).
  void AppendTo(QString& out, const Timestamp& value) const;

 private:
  friend class TimeFormat;
  enum class Piece { Literal, Day, Day2, DayName, LongDayName, Month, Month2, MonthName, LongMonthName, Year2, Year4, Hour12, Hour12_2, Hour, Hour2, Minute, Minute2,
                     Second, Second2, AmPmUpper, AmPmLower, AmPmAsIs };
  struct Part {
    Piece piece;
    QString literal;
  };
  DateFormat(const QLocale& locale, const QString& format, bool forTime);
  bool Compile(const QString& format, bool forTime);
  void Assemble(QString& out, const Timestamp& value) const;

  QLocale locale_;
  QString format_;
  // The system locale asks the operating system on every call: asked once.
  QString am_, pm_, amUpper_, pmUpper_, amLower_, pmLower_;
  QStringList monthNames_, longMonthNames_, dayNames_, longDayNames_;  // from January, from Monday
  bool compiled_ = false;  // else every value goes through QLocale
  std::vector<Part> parts_;
};

class TimeFormat {
 public:
  TimeFormat(const QLocale& locale, const QString& format) : pieces_(locale, format, true) {}
  // Appends the same text as locale.toString(the value's time of day, format).
  void AppendTo(QString& out, const Timestamp& value) const;

 private:
  DateFormat pieces_;
};

}  // namespace quillmoor::data
