#include "data/ConnectionString.h"

#include <QHash>
#include <QStringList>
#include <optional>

#include "data/DataError.h"
#include "data/MsdasqlConnectionString.h"
#include "data/OdbcConnectionText.h"
#include "data/OleDbPairs.h"

namespace quillmoor::data {
namespace {

bool IsSqlServerProvider(const QString& provider) {
  static const QStringList kProviders = {u"SQLNCLI10.1"_qs, u"SQLNCLI10"_qs, u"SQLNCLI11"_qs, u"SQLNCLI11.1"_qs,
                                         u"SQLNCLI"_qs, u"SQLNCLI.1"_qs, u"SQLOLEDB"_qs, u"SQLOLEDB.1"_qs,
                                         u"MSOLEDBSQL"_qs, u"MSOLEDBSQL.1"_qs, u"MSOLEDBSQL19"_qs, u"MSOLEDBSQL19.1"_qs};
  return kProviders.contains(provider.trimmed(), Qt::CaseInsensitive);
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

// The name each synonym stands for, so that one branch handles each setting.
QString CanonicalKey(const QString& typed) {
  static const QHash<QString, QString> kSynonyms = {
      {u"server"_qs, u"data source"_qs},
      {u"address"_qs, u"data source"_qs},
      {u"addr"_qs, u"data source"_qs},
      {u"network address"_qs, u"data source"_qs},
      {u"database"_qs, u"initial catalog"_qs},
      {u"uid"_qs, u"user id"_qs},
      {u"pwd"_qs, u"password"_qs},
      {u"trusted_connection"_qs, u"integrated security"_qs},
      {u"encrypt"_qs, u"use encryption for data"_qs},
      {u"trustservercertificate"_qs, u"trust server certificate"_qs},
      {u"hostnameincertificate"_qs, u"host name in certificate"_qs},
      {u"network"_qs, u"network library"_qs},
      {u"applicationintent"_qs, u"application intent"_qs},
      {u"autotranslate"_qs, u"auto translate"_qs},
      {u"app"_qs, u"application name"_qs},
      {u"wsid"_qs, u"workstation id"_qs},
  };
  const QString key = typed.toLower();
  return kSynonyms.value(key, key);
}

struct LoginSettings {
  std::optional<ServerAddress> address;
  QString database, user, password, application, workstation, language, applicationIntent;
  bool integrated = false;
  bool encrypt = false;
  bool trustServerCertificate = false;
  int timeout = 15;
  int packetSize = 0;  // kPacketSize when 0
};

// Without a Packet Size the driver is asked for 16,384-byte packets, four
// times FreeTDS's own 4,096: reading a large table then takes a quarter of
// the packets, and of the system calls that receive them, and a packet still
// fits one TLS record when the whole session is encrypted.
constexpr int kPacketSize = 16384;

// yes/true/mandatory encrypt everything; no/false/optional encrypt the login
// (and with it the password) whenever the server can, as SQL Server's own
// providers do. strict is TDS 8.0, which FreeTDS 1.3 does not speak.
bool ParseEncrypt(const QString& key, const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == u"yes" || v == u"true" || v == u"mandatory") return true;
  if (v == u"no" || v == u"false" || v == u"optional" || v.isEmpty()) return false;
  if (v == u"strict")
    throw DataError(QStringLiteral("Connection string value 'strict' of '%1' needs TDS 8.0, which the FreeTDS driver "
                                   "does not offer; use %1=yes")
                        .arg(key));
  InvalidValue(key);
}

int ParseNumber(const QString& key, const QString& value, int low, int high) {
  bool ok = false;
  const int number = value.trimmed().toInt(&ok);
  if (!ok || number < low || number > high) InvalidValue(key);
  return number;
}

// dbmssocn is TCP/IP, the only network library a Linux client has.
void CheckNetworkLibrary(const QString& key, const QString& value) {
  const QString library = value.trimmed();
  if (library.isEmpty() || library.compare(u"dbmssocn"_qs, Qt::CaseInsensitive) == 0) return;
  throw DataError(QStringLiteral("Connection string value '%1' of '%2' is not supported; only dbmssocn (TCP/IP) is")
                      .arg(library, key));
}

QString ParseApplicationIntent(const QString& key, const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == u"readonly") return u"ReadOnly"_qs;
  if (v == u"readwrite" || v.isEmpty()) return {};
  InvalidValue(key);
}

// Applies one pair; the last of repeated keys wins, as in OLE DB.
void ApplyPair(LoginSettings& s, const ConnectionStringPair& pair) {
  const QString key = CanonicalKey(pair.key);
  const QString& value = pair.value;
  if (key == u"provider") {
    // checked before the pairs are applied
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
  } else if (key == u"use encryption for data") {
    s.encrypt = ParseEncrypt(pair.key, value);
  } else if (key == u"trust server certificate") {
    s.trustServerCertificate = ParseYesNo(pair.key, value);
  } else if (key == u"host name in certificate") {
    // Only a checked certificate has a name to compare, and checking is refused below.
  } else if (key == u"network library") {
    CheckNetworkLibrary(pair.key, value);
  } else if (key == u"packet size") {
    s.packetSize = ParseNumber(pair.key, value, 512, 32767);
  } else if (key == u"application intent") {
    s.applicationIntent = ParseApplicationIntent(pair.key, value);
  } else if (key == u"language") {
    s.language = value.trimmed();
  } else if (key == u"persist security info" || key == u"multisubnetfailover" || key == u"auto translate") {
    // Nothing keeps or shows the string; the driver tries every address of a
    // name in turn; text travels as UTF-16, so no code page is translated.
    ParseYesNo(pair.key, value);
  } else if (key == u"connect timeout") {
    s.timeout = ParseNumber(pair.key, value, 0, 65535);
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

// A value in braces. The FreeTDS driver does not undo a doubled '}', so a
// value holding '}' is refused rather than passed on changed or let end early.
void AppendKeyword(QString& out, const char* keyword, const QString& value, const char* oleDbKey) {
  if (value.contains(u'}'))
    throw DataError(QStringLiteral("Connection string value of '%1' cannot contain '}'").arg(QLatin1StringView(oleDbKey)));
  AppendOdbcPair(out, QLatin1StringView(keyword), value, QLatin1StringView(oleDbKey));
}

// FreeTDS checks a certificate only against a CA file named in freetds.conf,
// which a connection string cannot name: encryption is offered only when the
// string says the certificate is trusted, never as a check that is not made.
void CheckEncryption(const LoginSettings& s) {
  if (s.encrypt && !s.trustServerCertificate)
    throw DataError(u"Connection string asks for encryption with the server's certificate checked, which the FreeTDS "
                    "driver does only with a 'ca file' in freetds.conf: add Trust Server Certificate=True, or use "
                    "Provider=MSDASQL with a DSN whose freetds.conf server section names the CA file"_qs);
}

OdbcLogin TranslateForFreeTds(const std::vector<ConnectionStringPair>& pairs) {
  LoginSettings s;
  for (const auto& pair : pairs) ApplyPair(s, pair);
  CheckEncryption(s);
  const ServerAddress address = s.address.value_or(ServerAddress{u"127.0.0.1"_qs, u"1433"_qs});

  OdbcLogin login;
  QString& out = login.connectionString;
  out = u"DRIVER={FreeTDS};"_qs;
  AppendKeyword(out, "SERVER", address.server, "Data Source");
  if (!address.port.isEmpty()) AppendKeyword(out, "PORT", address.port, "Data Source");
  if (!s.database.isEmpty()) AppendKeyword(out, "DATABASE", s.database, "Initial Catalog");
  login.serverAddress = address.port.isEmpty() ? address.server : address.server + u',' + address.port;
  login.integrated = s.integrated;
  if (s.integrated) {
    out += u"Trusted_Connection=Yes;"_qs;  // Kerberos through the driver's GSSAPI login
  } else {
    AppendKeyword(out, "UID", s.user, "User ID");
    AppendKeyword(out, "PWD", s.password, "Password");
    login.password = s.password;
  }
  if (!s.application.isEmpty()) AppendKeyword(out, "APP", s.application, "Application Name");
  if (!s.workstation.isEmpty()) AppendKeyword(out, "WSID", s.workstation, "Workstation ID");
  if (!s.language.isEmpty()) AppendKeyword(out, "Language", s.language, "Language");
  out += QStringLiteral("PacketSize=%1;").arg(s.packetSize != 0 ? s.packetSize : kPacketSize);
  if (!s.applicationIntent.isEmpty()) out += u"ApplicationIntent="_qs + s.applicationIntent + u';';
  out += s.encrypt ? u"Encryption=require;"_qs : u"Encryption=request;"_qs;
  out += u"TDS_Version=7.4;ClientCharset=UTF-8"_qs;
  login.loginTimeoutSeconds = s.timeout;
  return login;
}

// The last Provider wins, as with every repeated key.
QString ProviderOf(const std::vector<ConnectionStringPair>& pairs) {
  QString provider;
  for (const auto& pair : pairs)
    if (pair.key.compare(u"provider"_qs, Qt::CaseInsensitive) == 0) provider = pair.value;
  return provider;
}

}  // namespace

OdbcLogin TranslateConnectionString(const QString& oleDbText) {
  const std::vector<ConnectionStringPair> pairs = ParseOleDbPairs(oleDbText);
  const QString provider = ProviderOf(pairs);
  if (IsMsdasqlProvider(provider)) return TranslateMsdasqlPairs(pairs);
  if (!IsSqlServerProvider(provider)) throw DataError(u"Provider cannot be found. It may not be properly installed"_qs);
  return TranslateForFreeTds(pairs);
}

}  // namespace quillmoor::data
