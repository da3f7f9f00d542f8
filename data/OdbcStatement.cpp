#include "data/OdbcStatement.h"

#include "data/DataError.h"
#include "data/OdbcConnection.h"
#include "data/OdbcDiagnostics.h"

namespace quillmoor::data {

namespace {
constexpr SQLULEN kCommandTimeoutSeconds = 30;
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) : connection_(connection) {
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &statement_), SQL_HANDLE_DBC, connection.Handle(),
            connection.Secret());
  const SQLRETURN rc =
      SQLSetStmtAttrW(statement_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kCommandTimeoutSeconds), 0);
  if (!Succeeded(rc)) {
    DataError error = DiagnosticError(SQL_HANDLE_STMT, statement_, connection.Secret());
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    throw error;
  }
}

OdbcStatement::~OdbcStatement() {
  if (statement_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

void OdbcStatement::Check(SQLRETURN rc) const { CheckOdbc(rc, SQL_HANDLE_STMT, statement_, connection_.Secret()); }

void OdbcStatement::ExecDirect(const QString& text) {
  Check(SQLExecDirectW(statement_, Wide(text), static_cast<SQLINTEGER>(text.size())));
}

bool OdbcStatement::MoreResults() {
  const SQLRETURN rc = SQLMoreResults(statement_);
  if (rc == SQL_NO_DATA) return false;
  Check(rc);
  return true;
}

int OdbcStatement::ResultColumnCount() const {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(statement_, &count));
  return count;
}

long long OdbcStatement::AffectedRows() const {
  SQLLEN count = -1;
  if (!Succeeded(SQLRowCount(statement_, &count))) return -1;
  return count;
}

}  // namespace quillmoor::data
