#include "data/FieldText.h"

#include "data/FieldTypes.h"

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

namespace {

bool Midnight(const Timestamp& value) { return value.hour == 0 && value.minute == 0 && value.second == 0; }

}  // namespace

qsizetype FieldTextFormatter::DateTimeRoom(const Timestamp& value) const {
  const qsizetype date = DateText(value).size();
  return Midnight(value) ? date : date + 1 + TimeText(value).size();
}

void FieldTextFormatter::WriteDateTime(TextWriter& text, const Timestamp& value) const {
  text.Put(DateText(value));
  if (Midnight(value)) return;
  text.Put(u' ');
  text.Put(TimeText(value));
}

QString FieldTextFormatter::DateTimeText(const Timestamp& value) const {
  QString text;
  {
    TextAppender appender(text, DateTimeRoom(value));
    WriteDateTime(appender, value);
  }
  return text;
}

QString FieldTextFormatter::Text(const FieldType& type, const RowStore& store, int row, int column) const {
  if (store.IsNull(row, column)) return {};
  if (!type.write) return store.Text(row, column);
  QString text;
  {
    TextAppender appender(text, type.room(*this, store, row, column));
    type.write(*this, appender, store, row, column);
  }
  return text;
}

QStringView FieldTextFormatter::TextView(const FieldType& type, const RowStore& store, int row, int column,
                                         std::vector<char16_t>& scratch) const {
  if (store.IsNull(row, column)) return {};
  if (!type.write) return store.TextView(row, column);
  const auto room = static_cast<std::size_t>(type.room(*this, store, row, column));
  if (scratch.size() < room) scratch.resize(room);
  TextWriter text(scratch.data());
  type.write(*this, text, store, row, column);
  return QStringView(scratch.data(), text.Next() - scratch.data());
}

}  // namespace quillmoor::data
