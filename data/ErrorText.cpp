#include "data/ErrorText.h"

namespace quillmoor::data {
namespace {

// Trailing blanks and full stops removed.
QString StripTrailingStops(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == u'.' || text[end - 1].isSpace())) --end;
  return text.left(end);
}

}  // namespace

QString CleanDiagnosticText(const QString& text, const QString& secret) {
  QString rest = text;
  while (rest.startsWith(u'[')) {
    const qsizetype close = rest.indexOf(u']');
    if (close < 0) break;
    rest = rest.mid(close + 1);
  }
  if (!secret.isEmpty()) rest.replace(secret, u"********"_qs);
  return StripTrailingStops(rest.trimmed());
}

}  // namespace quillmoor::data
