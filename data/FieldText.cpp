#include "data/FieldText.h"

#include "data/TextAppender.h"

namespace quillmoor::data {
namespace {

void WriteDecimal(QString& out, int64_t value, TextAppender::Mode mode) {
  TextAppender text(out, 20, mode);  // "-9223372036854775808"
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

void FieldTextFormatter::WriteDateTime(QString& out, const Timestamp& value, TextAppender::Mode mode) const {
  const bool midnight = value.hour == 0 && value.minute == 0 && value.second == 0;
  if (!dateFormat_.Compiled() || !timeFormat_.Compiled()) {
    if (mode == TextAppender::kReplace) out.truncate(0);
    dateFormat_.AppendTo(out, value);
    if (midnight) return;
    out += u' ';
    return timeFormat_.AppendTo(out, value);
  }
  TextAppender text(out, dateFormat_.LongestText() + 1 + timeFormat_.LongestText(), mode);
  dateFormat_.WriteTo(text, value);
  if (midnight) return;
  text.Put(u' ');
  timeFormat_.WriteTo(text, value);
}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  WriteDateTime(text, value, TextAppender::kAppend);
  return text;
}

void FieldTextFormatter::WriteFormatted(QString& out, const RowStore& store, int row, int column,
                                        TextAppender::Mode mode) const {
  switch (store.TypeOf(column)) {
    case StoredType::Integer: return WriteDecimal(out, store.Integer(row, column), mode);
    case StoredType::Boolean: {
      const QStringView text = store.Integer(row, column) != 0 ? u"True" : u"False";
      TextAppender(out, text.size(), mode).Put(text);
      return;
    }
    case StoredType::DateTime: return WriteDateTime(out, store.TimestampAt(row, column), mode);
    case StoredType::Text: return;  // never formatted: viewed or copied where it lies
  }
}

QString FieldTextFormatter::Text(const RowStore& store, int row, int column) const {
  if (store.IsNull(row, column)) return {};
  if (store.TypeOf(column) == StoredType::Text) return store.Text(row, column);
  QString text;
  WriteFormatted(text, store, row, column, TextAppender::kAppend);
  return text;
}

QStringView FieldTextFormatter::TextView(const RowStore& store, int row, int column, QString& scratch) const {
  if (store.IsNull(row, column)) return {};
  if (store.TypeOf(column) == StoredType::Text) return store.TextView(row, column);
  WriteFormatted(scratch, store, row, column, TextAppender::kReplace);  // keeps scratch's room
  return scratch;
}

}  // namespace quillmoor::data
