#include "data/MsdasqlConnectionString.h"

#include <QStringList>

#include "data/DataError.h"
#include "data/OdbcConnectionText.h"

namespace quillmoor::data {
namespace {

struct OdbcPair {
  QString keyword;
  QString value;
  QString userKey;  // as typed, for messages
};

// The ODBC keyword an OLE DB key stands for; other keys are ODBC keywords already.
QString OdbcKeywordFor(const QString& key) {
  const QString k = key.toLower();
  if (k == u"data source") return u"DSN"_qs;
  if (k == u"user id") return u"UID"_qs;
  if (k == u"password") return u"PWD"_qs;
  if (k == u"initial catalog") return u"DATABASE"_qs;
  return key;
}

// Users write ODBC's own braces in such strings (Driver={SQL Server}): a
// wholly braced value is read as ODBC reads it, "}}" standing for '}'.
QString UnbracedValue(const QString& value) {
  const QString v = value.trimmed();
  if (v.size() < 2 || !v.startsWith(u'{') || !v.endsWith(u'}')) return value;
  return v.mid(1, v.size() - 2).replace(u"}}"_qs, u"}"_qs);
}

// A repeated keyword keeps its first place and takes the last value, as OLE
// DB reads repeated keys.
void Put(std::vector<OdbcPair>& pairs, OdbcPair pair) {
  for (auto& existing : pairs) {
    if (existing.keyword.compare(pair.keyword, Qt::CaseInsensitive) == 0) {
      existing.value = std::move(pair.value);
      return;
    }
  }
  pairs.push_back(std::move(pair));
}

}  // namespace

bool IsMsdasqlProvider(const QString& provider) {
  return provider.trimmed().compare(u"MSDASQL"_qs, Qt::CaseInsensitive) == 0 ||
         provider.trimmed().compare(u"MSDASQL.1"_qs, Qt::CaseInsensitive) == 0;
}

OdbcLogin TranslateMsdasqlPairs(const std::vector<ConnectionStringPair>& pairs) {
  OdbcLogin login;
  std::vector<OdbcPair> odbc;
  for (const auto& pair : pairs) {
    const QString key = pair.key.toLower();
    if (key == u"provider") continue;
    if (key == u"persist security info") {
      ParseYesNo(pair.key, pair.value);  // nothing here keeps or shows the string either way
      continue;
    }
    if (key == u"connect timeout") {
      bool ok = false;
      login.loginTimeoutSeconds = pair.value.trimmed().toInt(&ok);
      if (!ok || login.loginTimeoutSeconds < 0) InvalidValue(pair.key);
      continue;
    }
    if (key == u"savefile")
      throw DataError(QStringLiteral("Connection string key '%1' is not supported: it would write the connection "
                                     "string, password included, to a file")
                          .arg(pair.key));
    const QString keyword = OdbcKeywordFor(pair.key);
    CheckOdbcKeyword(keyword);
    Put(odbc, {keyword, UnbracedValue(pair.value), pair.key});
  }
  // Every pair ends with ';': FreeTDS reads a braced value that ends the
  // string together with its closing brace.
  bool namesDriver = false;
  for (const auto& pair : odbc) {
    const QString k = pair.keyword.toLower();
    if ((k == u"dsn" || k == u"driver" || k == u"filedsn") && !pair.value.trimmed().isEmpty()) namesDriver = true;
    if (k == u"pwd") login.password = pair.value;
    AppendOdbcPair(login.connectionString, pair.keyword, pair.value, pair.userKey);
  }
  if (!namesDriver)
    throw DataError(u"Connection string for Provider=MSDASQL names no ODBC data source: give DSN=name or "
                    "Driver={name}"_qs);
  return login;
}

}  // namespace quillmoor::data
