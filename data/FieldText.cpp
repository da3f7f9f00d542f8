#include "data/FieldText.h"

#include "data/FieldTypes.h"
#include "data/TextAppender.h"

namespace quillmoor::data {

QString TimeFormatWithoutZone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (quoted || c != u't') {
      result += c;
      continue;
    }
    while (i + 1 < format.size() && format[i + 1] == u't') ++i;
    // The zone's separating blank goes with it.
    while (result.endsWith(u' ')) result.chop(1);
  }
  return result.trimmed();
}

FieldTextFormatter::FieldTextFormatter(const QLocale& locale)
    : dateFormat_(locale, locale.dateFormat(QLocale::ShortFormat), DateTimeFormat::Kind::Date),
      timeFormat_(locale, TimeFormatWithoutZone(locale), DateTimeFormat::Kind::Time) {}

void FieldTextFormatter::AppendDateTime(QString& out, const Timestamp& value) const {
  const bool midnight = value.hour == 0 && value.minute == 0 && value.second == 0;
  if (!dateFormat_.Compiled() || !timeFormat_.Compiled()) {
    dateFormat_.AppendTo(out, value);
    if (midnight) return;
    out += u' ';
    return timeFormat_.AppendTo(out, value);
  }
  TextAppender text(out, dateFormat_.LongestText() + 1 + timeFormat_.LongestText());
  dateFormat_.WriteTo(text, value);
  if (midnight) return;
  text.Put(u' ');
  timeFormat_.WriteTo(text, value);
}

void FieldTextFormatter::AppendDate(QString& out, const Timestamp& value) const {
  if (!dateFormat_.Compiled()) return dateFormat_.AppendTo(out, value);
  TextAppender text(out, dateFormat_.LongestText());
  dateFormat_.WriteTo(text, value);
}

void FieldTextFormatter::AppendTime(QString& out, const Timestamp& value) const {
  if (!timeFormat_.Compiled()) return timeFormat_.AppendTo(out, value);
  TextAppender text(out, timeFormat_.LongestText());
  timeFormat_.WriteTo(text, value);
}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  AppendDateTime(text, value);
  return text;
}

QString FieldTextFormatter::Text(const FieldType& type, const RowStore& store, int row, int column) const {
  if (store.IsNull(row, column)) return {};
  if (!type.write) return store.Text(row, column);
  QString text;
  type.write(*this, text, store, row, column);
  return text;
}

QStringView FieldTextFormatter::TextView(const FieldType& type, const RowStore& store, int row, int column,
                                         QString& scratch) const {
  if (store.IsNull(row, column)) return {};
  if (!type.write) return store.TextView(row, column);
  scratch.truncate(0);  // unlike clear(), keeps the string's room
  type.write(*this, scratch, store, row, column);
  return scratch;
}

}  // namespace quillmoor::data
