#include "data/OleDbPairs.h"

#include "data/DataError.h"

namespace quillmoor::data {
namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Reads a key up to its '='; "==" inside a key stands for one '='. Text
// without '=' is not echoed (it may be a mistyped password): the message
// names the key before it instead.
QString ReadKey(const QString& text, qsizetype& pos, const QString& previousKey) {
  QString key;
  while (pos < text.size()) {
    const QChar c = text[pos];
    if (c == u'=') {
      if (pos + 1 < text.size() && text[pos + 1] == u'=') {
        key += u'=';
        pos += 2;
        continue;
      }
      return key.trimmed();
    }
    if (c == u';') break;
    key += c;
    ++pos;
  }
  if (previousKey.isEmpty()) throw DataError(u"Connection string is not valid: its first pair has no '='"_qs);
  throw DataError(QStringLiteral("Connection string is not valid: the pair after '%1' has no '='").arg(previousKey));
}

// Reads a value after '=' up to the next ';' outside quotation marks.
QString ReadValue(const QString& text, qsizetype& pos, const QString& key) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos < text.size() && (text[pos] == u'"' || text[pos] == u'\'')) {
    const QChar quote = text[pos++];
    QString value;
    for (;;) {
      if (pos >= text.size())
        throw DataError(QStringLiteral("Connection string is not valid: the value of '%1' has no closing quotation mark").arg(key));
      if (text[pos] == quote) {
        if (pos + 1 < text.size() && text[pos + 1] == quote) {
          value += quote;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      value += text[pos++];
    }
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] != u';')
      throw DataError(QStringLiteral("Connection string is not valid: text follows the quoted value of '%1'").arg(key));
    return value;
  }
  const qsizetype end = text.indexOf(u';', pos);
  const qsizetype stop = end < 0 ? text.size() : end;
  QString value = text.mid(pos, stop - pos).trimmed();
  pos = stop;
  return value;
}

}  // namespace

std::vector<ConnectionStringPair> ParseOleDbPairs(const QString& text) {
  std::vector<ConnectionStringPair> pairs;
  qsizetype pos = 0;
  while (pos < text.size()) {
    if (text[pos] == u';' || IsBlank(text[pos])) {
      ++pos;
      continue;
    }
    QString key = ReadKey(text, pos, pairs.empty() ? QString() : pairs.back().key);
    ++pos;  // the '='
    if (key.isEmpty()) throw DataError(u"Connection string is not valid: a value has no key"_qs);
    QString value = ReadValue(text, pos, key);
    pairs.push_back({std::move(key), std::move(value)});
  }
  return pairs;
}

[[noreturn]] void InvalidValue(const QString& key) {
  throw DataError(QStringLiteral("Connection string value of '%1' is not valid").arg(key));
}

bool ParseYesNo(const QString& key, const QString& value, bool allowSspi) {
  const QString v = value.trimmed().toLower();
  if (v == u"true" || v == u"yes" || (allowSspi && v == u"sspi")) return true;
  if (v == u"false" || v == u"no" || v.isEmpty()) return false;
  InvalidValue(key);
}

}  // namespace quillmoor::data
