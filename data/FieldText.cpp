#include "data/FieldText.h"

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

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  text.reserve(32);
  dateFormat_.AppendTo(text, value);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) return text;
  text += u' ';
  timeFormat_.AppendTo(text, value);
  return text;
}

QString FieldTextFormatter::Text(const RowStore& store, int row, int column) const {
  if (store.IsNull(row, column)) return {};
  switch (store.TypeOf(column)) {
    case StoredType::Integer: return QString::number(store.Integer(row, column));
    case StoredType::Boolean: return store.Integer(row, column) != 0 ? u"True"_qs : u"False"_qs;
    case StoredType::DateTime: return DateTimeText(store.TimestampAt(row, column));
    case StoredType::Text: return store.Text(row, column);
  }
  return {};
}

}  // namespace quillmoor::data
