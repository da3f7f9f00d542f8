// The wide text of a stored value, as a field gives it to the window.
#pragma once

#include <QLocale>
#include <QString>

#include "data/DateTimeFormat.h"
#include "data/RowStore.h"

namespace quillmoor::data {

// Integers in decimal, booleans as True/False, text as stored, date-times in
// the locale's short date and, unless the time of day is midnight, a space
// and its long time without any time-zone part; NULL as an empty text. The
// locale's formats are looked up once, as whole result sets are formatted.
class FieldTextFormatter {
 public:
  explicit FieldTextFormatter(const QLocale& locale);
  QString Text(const RowStore& store, int row, int column) const;
  QString DateTimeText(const Timestamp& value) const;

 private:
  DateTimeFormat dateFormat_;
  DateTimeFormat timeFormat_;
};

// The locale's long time format with its time-zone part (t, tt, ...) removed.
QString TimeFormatWithoutZone(const QLocale& locale);

}  // namespace quillmoor::data
