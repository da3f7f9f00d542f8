#include "bench/odbc/OdbcClient.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace quillmoor::bench {

namespace {

SQLWCHAR* Wide(std::u16string_view text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data()));
}

std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::string text;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR message[1024];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecA(handleType, handle, i, state, &native, message, sizeof message, &length))) break;
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<char*>(state);
    text += ": ";
    text += reinterpret_cast<char*>(message);
  }
  return text.empty() ? "no diagnostics" : text;
}

bool Succeeded(SQLRETURN rc) { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }

}  // namespace

void OdbcClient::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
  if (!Succeeded(rc)) throw std::runtime_error(std::string(what) + ": " + Diagnostics(handleType, handle));
}

OdbcClient::OdbcClient(const std::string& connectionString) {
  try {
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, env_, "SQLAllocHandle(ENV)");
    Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
          env_, "SQLSetEnvAttr");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_, "SQLAllocHandle(DBC)");
    std::u16string wide(connectionString.begin(), connectionString.end());  // the string is ASCII
    Check(SQLDriverConnectW(dbc_, nullptr, Wide(wide), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle(STMT)");
  } catch (...) {
    Release();
    throw;
  }
}

OdbcClient::~OdbcClient() { Release(); }

void OdbcClient::Release() {
  if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  if (dbc_ != SQL_NULL_HDBC) {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  }
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  stmt_ = SQL_NULL_HSTMT;
  dbc_ = SQL_NULL_HDBC;
  env_ = SQL_NULL_HENV;
}

void OdbcClient::Execute(std::u16string_view sql) {
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(sql), static_cast<SQLINTEGER>(sql.size()));
  Check(rc, SQL_HANDLE_STMT, stmt_, "SQLExecDirect");
  while (rc != SQL_NO_DATA) {
    rc = SQLMoreResults(stmt_);
    Check(rc, SQL_HANDLE_STMT, stmt_, "SQLMoreResults");
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

SQLSMALLINT OdbcClient::ExecuteToRowSet(std::u16string_view sql) {
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(sql), static_cast<SQLINTEGER>(sql.size()));
  Check(rc, SQL_HANDLE_STMT, stmt_, "SQLExecDirect");
  // Step past results without columns (a USE, a row count) to the row set.
  SQLSMALLINT columns = 0;
  while (rc != SQL_NO_DATA) {
    Check(SQLNumResultCols(stmt_, &columns), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    if (columns > 0) return columns;
    rc = SQLMoreResults(stmt_);
    Check(rc, SQL_HANDLE_STMT, stmt_, "SQLMoreResults");
  }
  throw std::runtime_error("the batch returned no row set");
}

void OdbcClient::CloseRowSet() {
  SQLFreeStmt(stmt_, SQL_UNBIND);
  SQLCloseCursor(stmt_);
}

// The widest value of the benchmark tables: NVARCHAR(50), and a date-time as text.
constexpr SQLLEN kCellChars = 64;

ReadTotals OdbcClient::ReadCellByCell(std::u16string_view sql) {
  const SQLSMALLINT columns = ExecuteToRowSet(sql);
  std::array<SQLWCHAR, kCellChars> cell;
  ReadTotals totals;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt_)) != SQL_NO_DATA) {
    Check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
    ++totals.rows;
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLLEN length = 0;
      Check(SQLGetData(stmt_, c, SQL_C_WCHAR, cell.data(), sizeof cell, &length), SQL_HANDLE_STMT, stmt_,
            "SQLGetData");
      if (length > 0) totals.codeUnits += length / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    }
  }
  CloseRowSet();
  return totals;
}

ReadTotals OdbcClient::ReadInBlocks(std::u16string_view sql) {
  constexpr SQLULEN kBlockRows = 1024;
  const SQLSMALLINT columns = ExecuteToRowSet(sql);
  // Made once for the widest row set read so far, as a client that reads
  // many row sets keeps its buffers.
  const size_t cellsPerColumn = kBlockRows * kCellChars;
  if (blockCells_.size() < columns * cellsPerColumn) blockCells_.resize(columns * cellsPerColumn);
  if (blockLengths_.size() < columns * kBlockRows) blockLengths_.resize(columns * kBlockRows);
  SQLULEN fetched = 0;
  Check(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0),
        SQL_HANDLE_STMT, stmt_, "SQLSetStmtAttr(ROW_ARRAY_SIZE)");
  Check(SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt_,
        "SQLSetStmtAttr(ROWS_FETCHED_PTR)");
  for (SQLSMALLINT c = 0; c < columns; ++c)
    Check(SQLBindCol(stmt_, c + 1, SQL_C_WCHAR, blockCells_.data() + c * cellsPerColumn, sizeof(SQLWCHAR) * kCellChars,
                     blockLengths_.data() + c * kBlockRows),
          SQL_HANDLE_STMT, stmt_, "SQLBindCol");
  ReadTotals totals;
  SQLRETURN rc;
  while ((rc = SQLFetch(stmt_)) != SQL_NO_DATA) {
    Check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
    totals.rows += static_cast<int64_t>(fetched);
    for (SQLSMALLINT c = 0; c < columns; ++c)
      for (SQLULEN r = 0; r < fetched; ++r) {
        const SQLLEN length = blockLengths_[c * kBlockRows + r];
        if (length > 0) totals.codeUnits += length / static_cast<SQLLEN>(sizeof(SQLWCHAR));
      }
  }
  CloseRowSet();
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
  SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  return totals;
}

void OdbcClient::BindInsertParameters(SQLHSTMT statement, std::u16string_view first, std::u16string_view last,
                                      const SQL_TIMESTAMP_STRUCT& time) {
  // The buffers are members so that they outlive the execution.
  first_ = first;
  last_ = last;
  time_ = time;
  firstLength_ = static_cast<SQLLEN>(first_.size() * sizeof(SQLWCHAR));
  lastLength_ = static_cast<SQLLEN>(last_.size() * sizeof(SQLWCHAR));
  timeLength_ = sizeof time_;
  Check(SQLBindParameter(statement, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, std::max<SQLULEN>(first_.size(), 1),
                         0, first_.data(), firstLength_, &firstLength_),
        SQL_HANDLE_STMT, statement, "SQLBindParameter(1)");
  Check(SQLBindParameter(statement, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, std::max<SQLULEN>(last_.size(), 1),
                         0, last_.data(), lastLength_, &lastLength_),
        SQL_HANDLE_STMT, statement, "SQLBindParameter(2)");
  Check(SQLBindParameter(statement, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &time_, 0,
                         &timeLength_),
        SQL_HANDLE_STMT, statement, "SQLBindParameter(3)");
}

void OdbcClient::InsertDirect(std::u16string_view sql, std::u16string_view first, std::u16string_view last,
                              const SQL_TIMESTAMP_STRUCT& time) {
  BindInsertParameters(stmt_, first, last, time);
  Execute(sql);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

void OdbcClient::BeginTransaction() {
  Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr(AUTOCOMMIT_OFF)");
}

void OdbcClient::Commit() {
  Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_HANDLE_DBC, dbc_, "SQLEndTran");
  Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
        SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr(AUTOCOMMIT_ON)");
}

}  // namespace quillmoor::bench
