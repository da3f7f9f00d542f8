#include "check/NarrowInsert.h"

#include <QDateTime>

#include "check/LocaleText.h"
#include "data/DataError.h"
#include "data/OdbcDiagnostics.h"

namespace quillmoor::check {

using data::CheckOdbc;

namespace {

SQLCHAR* Narrow(const QByteArray& bytes) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(bytes.constData())); }

// A statement handle freed with the object.
struct Statement {
  explicit Statement(SQLHDBC connection, const QString& secret) {
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle), SQL_HANDLE_DBC, connection, secret);
  }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
  SQLHSTMT handle = SQL_NULL_HSTMT;
};

SQL_TIMESTAMP_STRUCT Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {static_cast<SQLSMALLINT>(d.year()), static_cast<SQLUSMALLINT>(d.month()), static_cast<SQLUSMALLINT>(d.day()),
          static_cast<SQLUSMALLINT>(t.hour()), static_cast<SQLUSMALLINT>(t.minute()),
          static_cast<SQLUSMALLINT>(t.second()), static_cast<SQLUINTEGER>(t.msec()) * 1000000u};
}

}  // namespace

NarrowConnection::NarrowConnection(const data::OdbcLogin& login) : secret_(login.password) {
  try {
    if (!data::Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_)))
      throw data::DataError(u"The ODBC driver manager could not be initialised"_qs);
    CheckOdbc(SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, environment_, secret_);
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_), SQL_HANDLE_ENV, environment_, secret_);
    CheckOdbc(SQLSetConnectAttr(connection_, SQL_ATTR_LOGIN_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login.loginTimeoutSeconds)), 0),
              SQL_HANDLE_DBC, connection_, secret_);
    const QByteArray text = ToLocaleEncoding(login.connectionString);
    SQLSMALLINT outLength = 0;
    CheckOdbc(SQLDriverConnect(connection_, nullptr, Narrow(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                               &outLength, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, connection_, secret_);
    connected_ = true;
  } catch (...) {
    Release();
    throw;
  }
}

NarrowConnection::~NarrowConnection() { Release(); }

void NarrowConnection::Release() {
  if (connected_) SQLDisconnect(connection_);
  connected_ = false;
  if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  connection_ = SQL_NULL_HDBC;
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  environment_ = SQL_NULL_HENV;
}

void NarrowConnection::Insert(const QByteArray& batch, const QByteArray& first, const QByteArray& second) {
  Statement statement(connection_, secret_);
  const SQLHSTMT h = statement.handle;
  const auto check = [&](SQLRETURN rc) { CheckOdbc(rc, SQL_HANDLE_STMT, h, secret_); };
  check(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(30)), 0));
  // The declared size in characters is the byte count: no conversion makes
  // more characters than bytes, so the driver never cuts a text to fit.
  SQLLEN firstLength = first.size(), secondLength = second.size();
  check(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, std::max<SQLULEN>(1, first.size()), 0,
                         Narrow(first), first.size(), &firstLength));
  check(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, std::max<SQLULEN>(1, second.size()), 0,
                         Narrow(second), second.size(), &secondLength));
  SQL_TIMESTAMP_STRUCT now = Now();
  SQLLEN nowLength = sizeof now;
  check(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &now, sizeof now,
                         &nowLength));
  check(SQLExecDirect(h, Narrow(batch), static_cast<SQLINTEGER>(batch.size())));
  for (;;) {
    const SQLRETURN rc = SQLMoreResults(h);
    if (rc == SQL_NO_DATA) break;
    check(rc);
  }
}

}  // namespace quillmoor::check
