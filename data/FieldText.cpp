#include "data/FieldText.h"

#include <QDate>
#include <QTime>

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
    : locale_(locale), dateFormat_(locale.dateFormat(QLocale::ShortFormat)), timeFormat_(TimeFormatWithoutZone(locale)) {}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  const QDate date(value.year, value.month, value.day);
  QString text = locale_.toString(date, dateFormat_);
  if (value.hour == 0 && value.minute == 0 && value.second == 0) return text;
  const QTime time(value.hour, value.minute, value.second, static_cast<int>(value.nanoseconds / 1000000));
  return text + u' ' + locale_.toString(time, timeFormat_);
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
