#include "data/FieldText.h"

#include "data/TextAppender.h"

namespace quillmoor::data {
namespace {

void AppendDecimal(QString& out, int64_t value) {
  TextAppender text(out, 20);  // "-9223372036854775808"
  // The magnitude in unsigned arithmetic, where the most negative value fits.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) text.Put(u'-');
  text.PutDigits(magnitude, 1);
}

}  // namespace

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

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  AppendDateTime(text, value);
  return text;
}

void FieldTextFormatter::AppendFormatted(QString& out, const RowStore& store, int row, int column) const {
  switch (store.TypeOf(column)) {
    case StoredType::Integer: return AppendDecimal(out, store.Integer(row, column));
    case StoredType::Boolean: out += store.Integer(row, column) != 0 ? u"True" : u"False"; return;
    case StoredType::DateTime: return AppendDateTime(out, store.TimestampAt(row, column));
    case StoredType::Text: return;  // never formatted: viewed or copied where it lies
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
