// The wide text of a stored value, as a field gives it to the window.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <vector>

#include "data/DateTimeFormat.h"
#include "data/RowStore.h"

namespace quillmoor::data {

struct FieldType;

// The text of a value as its column's type writes it (FieldTypes.h), with
// date-times in the locale's short date and, unless the time of day is
// midnight, a space and its long time without any time-zone part; NULL as an
// empty text. The locale's formats are looked up once, as whole result sets
// are formatted, and the last date and time formatted are kept (so one
// formatter serves one thread).
class FieldTextFormatter {
 public:
  explicit FieldTextFormatter(const QLocale& locale);
  QString Text(const FieldType& type, const RowStore& store, int row, int column) const;
  // The same text without a string of its own: a kept text is viewed where
  // it lies, any other value is formatted into scratch, whose room is reused
  // from value to value. Valid until the store changes or scratch is used
  // again.
  QStringView TextView(const FieldType& type, const RowStore& store, int row, int column,
                       std::vector<char16_t>& scratch) const;
  QString DateTimeText(const Timestamp& value) const;

  // The short date, then the long time unless it is midnight, written into
  // scratch (grown when too small).
  QStringView DateTimeView(const Timestamp& value, std::vector<char16_t>& scratch) const;
  // Valid until the next call of the same: the formats' last texts.
  QStringView DateText(const Timestamp& value) const { return dateFormat_.Text(value); }
  QStringView TimeText(const Timestamp& value) const { return timeFormat_.Text(value); }

 private:
  DateTimeFormat dateFormat_;
  DateTimeFormat timeFormat_;
};

// text copied into scratch (grown when too small), where it stays while the
// formatter formats other values.
QStringView CopiedInto(QStringView text, std::vector<char16_t>& scratch);

// The locale's long time format with its time-zone part (t, tt, ...) removed.
QString TimeFormatWithoutZone(const QLocale& locale);

}  // namespace quillmoor::data
