#include "data/FieldText.h"

#include "data/DecimalText.h"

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
  dateFormat_.AppendTo(out, value);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) return;
  out += u' ';
  timeFormat_.AppendTo(out, value);
}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  AppendDateTime(text, value);
  return text;
}

void FieldTextFormatter::AppendFormatted(QString& out, const RowStore& store, int row, int column) const {
  switch (store.TypeOf(column)) {
    case StoredType::Integer: AppendDecimal(out, store.Integer(row, column)); return;
    case StoredType::Boolean: out += store.Integer(row, column) != 0 ? u"True" : u"False"; return;
    case StoredType::DateTime: AppendDateTime(out, store.TimestampAt(row, column)); return;
    case StoredType::Text: out += store.TextView(row, column); return;
  }
}

QString FieldTextFormatter::Text(const RowStore& store, int row, int column) const {
  if (store.IsNull(row, column)) return {};
  if (store.TypeOf(column) == StoredType::Text) return store.Text(row, column);
  QString text;
  AppendFormatted(text, store, row, column);
  return text;
}

QStringView FieldTextFormatter::TextView(const RowStore& store, int row, int column, QString& scratch) const {
  if (store.IsNull(row, column)) return {};
  if (store.TypeOf(column) == StoredType::Text) return store.TextView(row, column);
  scratch.truncate(0);  // unlike clear(), keeps the string's room
  AppendFormatted(scratch, store, row, column);
  return scratch;
}

}  // namespace quillmoor::data
