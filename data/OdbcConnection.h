// The live ODBC environment and connection handles of ADOConnection1.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>

#include "data/ConnectionString.h"

namespace quillmoor::data {

class OdbcConnection {
 public:
  // Connects with the login's driver string and login timeout; throws
  // DataError (the password masked) and leaves nothing allocated on failure.
  explicit OdbcConnection(const OdbcLogin& login);
  // The same with another call of the driver's connect on the allocated
  // handle (the narrow SQLDriverConnect, say) in place of SQLDriverConnectW
  // with the login's string.
  using DriverConnect = std::function<SQLRETURN(SQLHDBC)>;
  OdbcConnection(const OdbcLogin& login, const DriverConnect& driverConnect);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  SQLHDBC Handle() const { return connection_; }
  // Masked in every message the driver gives on this connection.
  const QString& Secret() const { return secret_; }
  // True when the driver knows the link to the server is gone (the server
  // stopped, the socket broke); such a connection can run nothing again.
  bool Dead() const;

 private:
  void Connect(const OdbcLogin& login, const DriverConnect& driverConnect);
  void Release();
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  bool connected_ = false;
  QString secret_;
};

}  // namespace quillmoor::data
