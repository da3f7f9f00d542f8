#include "data/ConnectionString.h"

#include <QStringList>
#include <optional>
#include <vector>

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

struct ConnectionStringPair {
  QString key;    // blanks around it trimmed, letter case as typed
  QString value;  // quotation marks removed, doubled quotes made single
};

// Splits "key=value;key='value';..." as OLE DB does. Throws DataError on a
// pair without '=' or an unterminated quoted value; neither a value nor text
// without '=' appears in the message.
std::vector<ConnectionStringPair> ParseConnectionString(const QString& text) {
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

bool IsSqlServerProvider(const QString& provider) {
  static const QStringList kProviders = {u"SQLNCLI10.1"_qs, u"SQLNCLI10"_qs, u"SQLNCLI11"_qs, u"SQLNCLI11.1"_qs,
                                         u"SQLNCLI"_qs, u"SQLNCLI.1"_qs, u"SQLOLEDB"_qs, u"SQLOLEDB.1"_qs,
                                         u"MSOLEDBSQL"_qs, u"MSOLEDBSQL.1"_qs, u"MSOLEDBSQL19"_qs, u"MSOLEDBSQL19.1"_qs};
  return kProviders.contains(provider.trimmed(), Qt::CaseInsensitive);
}

[[noreturn]] void InvalidValue(const QString& key) {
  throw DataError(QStringLiteral("Connection string value of '%1' is not valid").arg(key));
}

// SSPI/true/yes ask for the integrated login; false/no for user and password.
bool ParseYesNo(const QString& key, const QString& value, bool allowSspi) {
  const QString v = value.trimmed().toLower();
  if (v == u"true" || v == u"yes" || (allowSspi && v == u"sspi")) return true;
  if (v == u"false" || v == u"no" || v.isEmpty()) return false;
  InvalidValue(key);
}

struct ServerAddress {
  QString server;  // host, or host\instance for the driver's instance lookup
  QString port;    // empty with an instance
};

bool IsLocalName(const QString& host) {
  return host.isEmpty() || host == u"." || host.compare(u"(local)", Qt::CaseInsensitive) == 0 ||
         host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

// (local), ., localhost, host, host,port, host\INSTANCE, tcp:host,port.
ServerAddress ParseDataSource(const QString& key, const QString& value) {
  QString rest = value.trimmed();
  const qsizetype colon = rest.indexOf(u':');
  if (colon >= 0) {
    const QString protocol = rest.left(colon).trimmed();
    if (protocol.compare(u"tcp", Qt::CaseInsensitive) != 0)
      throw DataError(QStringLiteral("Connection string value of '%1' names the protocol '%2'; only tcp is supported")
                          .arg(key, protocol));
    rest = rest.mid(colon + 1).trimmed();
  }
  QString port;
  const qsizetype comma = rest.indexOf(u',');
  if (comma >= 0) {
    port = rest.mid(comma + 1).trimmed();
    rest = rest.left(comma).trimmed();
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535) InvalidValue(key);
    port = QString::number(number);
  }
  QString instance;
  const qsizetype slash = rest.indexOf(u'\\');
  if (slash >= 0) {
    instance = rest.mid(slash + 1).trimmed();
    rest = rest.left(slash).trimmed();
    if (instance.isEmpty()) InvalidValue(key);
  }
  const QString host = IsLocalName(rest) ? u"127.0.0.1"_qs : rest;
  // An explicit port wins over the instance lookup, as with SQL Server's own clients.
  if (!port.isEmpty()) return {host, port};
  if (!instance.isEmpty()) return {host + u'\\' + instance, {}};
  return {host, u"1433"_qs};
}

struct LoginSettings {
  std::optional<ServerAddress> address;
  QString database, user, password, application, workstation;
  bool integrated = false;
  int timeout = 15;
  bool providerSeen = false;
};

// Applies one pair; the last of repeated keys wins, as in OLE DB.
void ApplyPair(LoginSettings& s, const ConnectionStringPair& pair) {
  const QString key = pair.key.toLower();
  const QString& value = pair.value;
  if (key == u"provider") {
    if (!IsSqlServerProvider(value)) throw DataError(u"Provider cannot be found. It may not be properly installed"_qs);
    s.providerSeen = true;
  } else if (key == u"data source") {
    s.address = ParseDataSource(pair.key, value);
  } else if (key == u"initial catalog") {
    s.database = value;
  } else if (key == u"user id") {
    s.user = value;
  } else if (key == u"password") {
    s.password = value;
  } else if (key == u"integrated security") {
    s.integrated = ParseYesNo(pair.key, value, true);
  } else if (key == u"persist security info") {
    ParseYesNo(pair.key, value, false);  // the string is never shown or kept elsewhere either way
  } else if (key == u"connect timeout") {
    bool ok = false;
    s.timeout = value.trimmed().toInt(&ok);
    if (!ok || s.timeout < 0) InvalidValue(pair.key);
  } else if (key == u"application name") {
    s.application = value;
  } else if (key == u"workstation id") {
    s.workstation = value;
  } else if (key == u"initial file name" || key == u"server spn") {
    // Attaching a file and naming the Kerberos principal are not offered by the driver here.
    if (!value.trimmed().isEmpty())
      throw DataError(QStringLiteral("Connection string key '%1' is supported only with an empty value").arg(pair.key));
  } else {
    throw DataError(QStringLiteral("Connection string key '%1' is not supported").arg(pair.key));
  }
}

// A value in braces; the driver manager ends a braced value at its first '}'
// and the driver at its first "};", so a value holding '}' is refused rather
// than let it end early and add a keyword of its own.
void AppendKeyword(QString& out, const char* keyword, const QString& value, const char* oleDbKey) {
  if (value.contains(u'}'))
    throw DataError(QStringLiteral("Connection string value of '%1' cannot contain '}'").arg(QLatin1StringView(oleDbKey)));
  out += QLatin1StringView(keyword) + u"={"_qs + value + u"};"_qs;
}

}  // namespace

OdbcLogin TranslateConnectionString(const QString& oleDbText) {
  LoginSettings s;
  for (const auto& pair : ParseConnectionString(oleDbText)) ApplyPair(s, pair);
  if (!s.providerSeen) throw DataError(u"Provider cannot be found. It may not be properly installed"_qs);
  const ServerAddress address = s.address.value_or(ServerAddress{u"127.0.0.1"_qs, u"1433"_qs});

  OdbcLogin login;
  QString& out = login.connectionString;
  out = u"DRIVER={FreeTDS};"_qs;
  AppendKeyword(out, "SERVER", address.server, "Data Source");
  if (!address.port.isEmpty()) AppendKeyword(out, "PORT", address.port, "Data Source");
  if (!s.database.isEmpty()) AppendKeyword(out, "DATABASE", s.database, "Initial Catalog");
  if (s.integrated) {
    out += u"Trusted_Connection=Yes;"_qs;  // Kerberos through the driver's GSSAPI login
  } else {
    AppendKeyword(out, "UID", s.user, "User ID");
    AppendKeyword(out, "PWD", s.password, "Password");
    login.password = s.password;
  }
  if (!s.application.isEmpty()) AppendKeyword(out, "APP", s.application, "Application Name");
  if (!s.workstation.isEmpty()) AppendKeyword(out, "WSID", s.workstation, "Workstation ID");
  out += u"TDS_Version=7.4;ClientCharset=UTF-8"_qs;
  login.loginTimeoutSeconds = s.timeout;
  return login;
}

}  // namespace quillmoor::data
