// The OLE DB connection string of panel 1 and its translation into an ODBC
// connection string: for SQL Server's providers the DSN-less string of the
// FreeTDS driver, for MSDASQL the user's own data source or driver.
#pragma once

#include <QString>

namespace quillmoor::data {

struct OdbcLogin {
  QString connectionString;    // for SQLDriverConnectW
  int loginTimeoutSeconds = 15;
  QString password;            // kept only to scrub it from driver messages
  QString serverAddress;       // as SQL Server's clients write it (host,port), for messages; empty for a DSN
  bool integrated = false;     // a Kerberos login
};

// Maps the OLE DB keys onto the driver's keywords. Throws DataError for a
// provider other than SQL Server's or MSDASQL, or a key or value that cannot
// be honoured (naming the key).
OdbcLogin TranslateConnectionString(const QString& oleDbText);

}  // namespace quillmoor::data
