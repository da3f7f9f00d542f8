#include "data/ErrorText.h"

namespace quillmoor::data {
namespace {

// Trailing blanks and full stops removed.
QString StripTrailingStops(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == u'.' || text[end - 1].isSpace())) --end;
  return text.left(end);
}

QString AtAddress(const QString& address) { return address.isEmpty() ? QString() : u" at "_qs + address; }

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

QString ConnectFailureText(const QString& driverText, const QString& address, bool integratedWithoutTicket) {
  if (integratedWithoutTicket && driverText == u"Unable to connect to data source")
    return u"The integrated login (Integrated Security=SSPI) needs a Kerberos ticket for this user (run kinit), or give "
           "User ID and Password instead"_qs;
  if (driverText.endsWith(u"Adaptive Server is unavailable or does not exist"))
    return u"Cannot connect to SQL Server"_qs + AtAddress(address) +
           u": the server is unavailable or does not exist, or it does not accept TCP/IP connections"_qs;
  if (driverText == u"Adaptive Server connection failed")
    return u"The connection to SQL Server"_qs + AtAddress(address) + u" failed"_qs;
  if (driverText == u"Adaptive Server connection timed out")
    return u"Cannot connect to SQL Server"_qs + AtAddress(address) + u": the connection timed out"_qs;
  QString text = driverText;
  return text.replace(u"Adaptive Server"_qs, u"SQL Server"_qs);
}

}  // namespace quillmoor::data
