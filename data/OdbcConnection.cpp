#include "data/OdbcConnection.h"

#include "data/DataError.h"
#include "data/ErrorText.h"
#include "data/KerberosTicket.h"
#include "data/OdbcDiagnostics.h"

namespace quillmoor::data {

OdbcConnection::OdbcConnection(const OdbcLogin& login)
    : OdbcConnection(login, [&login](SQLHDBC connection) {
        SQLSMALLINT outLength = 0;
        return SQLDriverConnectW(connection, nullptr, Wide(login.connectionString),
                                 static_cast<SQLSMALLINT>(login.connectionString.size()), nullptr, 0, &outLength,
                                 SQL_DRIVER_NOPROMPT);
      }) {}

OdbcConnection::OdbcConnection(const OdbcLogin& login, const DriverConnect& driverConnect) : secret_(login.password) {
  try {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_)))
      throw DataError(u"The ODBC driver manager could not be initialised"_qs);
    CheckOdbc(SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, environment_, secret_);
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_), SQL_HANDLE_ENV, environment_, secret_);
    CheckOdbc(SQLSetConnectAttrW(connection_, SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login.loginTimeoutSeconds)), 0),
              SQL_HANDLE_DBC, connection_, secret_);
    Connect(login, driverConnect);
    connected_ = true;
  } catch (...) {
    Release();
    throw;
  }
}

// A failure of the driver's login is reworded for a SQL Server user (see
// ConnectFailureText); the server's own messages (a refused login) stay as
// they are.
void OdbcConnection::Connect(const OdbcLogin& login, const DriverConnect& driverConnect) {
  if (Succeeded(driverConnect(connection_))) return;
  const DataError error = DiagnosticError(SQL_HANDLE_DBC, connection_, secret_);
  const bool withoutTicket = login.integrated && !HasKerberosTicket();
  const QString text = ConnectFailureText(error.message(), login.serverAddress, withoutTicket);
  throw DataError(text, error.fromServer() && text == error.message());
}

bool OdbcConnection::Dead() const {
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc = SQLGetConnectAttrW(connection_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  return Succeeded(rc) && dead == SQL_CD_TRUE;
}

OdbcConnection::~OdbcConnection() { Release(); }

void OdbcConnection::Release() {
  if (connected_) SQLDisconnect(connection_);
  connected_ = false;
  if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  connection_ = SQL_NULL_HDBC;
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  environment_ = SQL_NULL_HENV;
}

}  // namespace quillmoor::data
