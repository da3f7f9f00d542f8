// The OLE DB connection string of panel 1 and its translation into the
// DSN-less connection string of the FreeTDS ODBC driver.
#pragma once

#include <QString>
#include <vector>

namespace quillmoor::data {

struct ConnectionStringPair {
  QString key;    // blanks around it trimmed, letter case as typed
  QString value;  // quotation marks removed, doubled quotes made single
};

// Splits "key=value;key='value';..." as OLE DB does. Throws DataError on a
// pair without '=' or an unterminated quoted value; neither a value nor text
// without '=' appears in the message.
std::vector<ConnectionStringPair> ParseConnectionString(const QString& text);

struct OdbcLogin {
  QString connectionString;    // for SQLDriverConnectW
  int loginTimeoutSeconds = 15;
  QString password;            // kept only to scrub it from driver messages
};

// Maps the OLE DB keys onto the FreeTDS driver's keywords. Throws DataError
// for a provider other than SQL Server's, or a key or value that cannot be
// honoured (naming the key).
OdbcLogin TranslateConnectionString(const QString& oleDbText);

}  // namespace quillmoor::data
