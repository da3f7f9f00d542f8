#include "data/ParameterScan.h"

namespace quillmoor::data {
namespace {

bool EndsName(QChar c) {
  return c == u'\r' || c == u'\n' || c == u' ' || c == u')' || c == u',' || c == u';';
}

bool OpensQuote(QChar c) { return c == u'\'' || c == u'"' || c == u'`'; }

}  // namespace

ScannedCommand ScanParameters(const QString& commandText) {
  ScannedCommand result;
  result.text.reserve(commandText.size());
  QChar quote;  // null outside a quoted stretch
  const qsizetype size = commandText.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = commandText[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      result.text += c;
    } else if (OpensQuote(c)) {
      quote = c;
      result.text += c;
    } else if (c == u':' && i + 1 < size && commandText[i + 1] == u':') {
      result.text += u':';
      ++i;
    } else if (c == u':') {
      qsizetype end = i + 1;
      while (end < size && !EndsName(commandText[end])) ++end;
      if (end == i + 1) {
        result.text += c;
        continue;
      }
      result.names.append(commandText.mid(i + 1, end - i - 1));
      result.text += u'?';
      i = end - 1;
    } else {
      result.text += c;
    }
  }
  return result;
}

}  // namespace quillmoor::data
