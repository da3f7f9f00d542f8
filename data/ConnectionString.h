// The OLE DB connection string of panel 1 and its translation into the
// DSN-less connection string of the FreeTDS ODBC driver.
#pragma once

#include <QString>

namespace quillmoor::data {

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
