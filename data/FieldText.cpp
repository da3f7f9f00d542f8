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

QStringView CopiedInto(QStringView text, std::vector<char16_t>& scratch) {
  const auto size = static_cast<std::size_t>(text.size());
  if (scratch.size() < size) scratch.resize(size);
  TextWriter(scratch.data()).Put(text);
  return QStringView(scratch.data(), text.size());
}

namespace {

bool Midnight(const Timestamp& value) { return value.hour == 0 && value.minute == 0 && value.second == 0; }


}  // namespace

QStringView FieldTextFormatter::DateTimeView(const Timestamp& value, std::vector<char16_t>& scratch) const {
  const QStringView date = DateText(value);
  if (Midnight(value)) return CopiedInto(date, scratch);
  const QStringView time = TimeText(value);
  const auto size = static_cast<std::size_t>(date.size() + 1 + time.size());
  if (scratch.size() < size) scratch.resize(size);
  TextWriter text(scratch.data());
  text.Put(date);
  text.Put(u' ');
  text.Put(time);
  return QStringView(scratch.data(), static_cast<qsizetype>(size));
}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  std::vector<char16_t> scratch;
  return DateTimeView(value, scratch).toString();
}

QString FieldTextFormatter::Text(const FieldType& type, const RowStore& store, int row, int column) const {
  std::vector<char16_t> scratch;
  return TextView(type, store, row, column, scratch).toString();
}

QStringView FieldTextFormatter::TextView(const FieldType& type, const RowStore& store, int row, int column,
                                         std::vector<char16_t>& scratch) const {
  if (store.IsNull(row, column)) return {};
  if (!type.text) return store.TextView(row, column);
  return type.text(*this, store, row, column, scratch);
}

}  // namespace quillmoor::data
