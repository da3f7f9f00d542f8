#include "tests/support/OdbcClient.h"

#include <algorithm>

namespace quillmoor::test {

namespace {

std::u16string FromSql(const SQLWCHAR* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// The driver manager's calls take non-const buffers they only read.
SQLWCHAR* ToSql(std::u16string_view text) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.data()));
}

// Every diagnostic record of the handle, after call failed on it.
OdbcError Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
  std::string firstState = "?????";
  std::vector<int> natives;
  std::u16string texts;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[2048] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, state, &native, text, 2048, &length))) break;
    if (record == 1) firstState.assign(state, state + 5);
    natives.push_back(native);
    if (!texts.empty()) texts += u'\n';
    texts += FromSql(text, std::min<size_t>(static_cast<size_t>(length), 2047));
  }
  return OdbcError(call, firstState, natives, texts);
}

// SQL_NO_DATA is no error: a statement that touches no row returns it.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw Diagnostics(handleType, handle, call);
}

// One statement handle with the client's query timeout, freed on every path out.
class Statement {
 public:
  Statement(SQLHDBC connection, std::chrono::seconds timeout) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_), SQL_HANDLE_DBC, connection, "SQLAllocHandle");
    SQLSetStmtAttrW(handle_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout.count()), 0);
  }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT Handle() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

void CheckStatement(SQLRETURN rc, SQLHSTMT statement, std::string_view call) {
  Check(rc, SQL_HANDLE_STMT, statement, call);
}

// Binds the parameters in order; lengths must outlive the execution.
void Bind(SQLHSTMT statement, const std::vector<OdbcParameter>& parameters, std::vector<SQLLEN>& lengths) {
  lengths.assign(parameters.size(), 0);
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (const auto* text = std::get_if<std::u16string>(&parameters[i])) {
      lengths[i] = static_cast<SQLLEN>(text->size() * sizeof(SQLWCHAR));
      // Beyond 4000 characters only the long type carries the whole text.
      const SQLSMALLINT sqlType = text->size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      CheckStatement(SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                      std::max<SQLULEN>(text->size(), 1), 0, ToSql(*text), lengths[i], &lengths[i]),
                     statement, "SQLBindParameter");
    } else {
      auto& time = const_cast<SQL_TIMESTAMP_STRUCT&>(std::get<SQL_TIMESTAMP_STRUCT>(parameters[i]));
      lengths[i] = sizeof time;
      CheckStatement(SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                      23, 3, &time, sizeof time, &lengths[i]),
                     statement, "SQLBindParameter");
    }
  }
}

std::u16string TextAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR text[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(statement, column, field, text, sizeof text, &length, nullptr))) return {};
  return FromSql(text, static_cast<size_t>(length) / sizeof(SQLWCHAR));
}

std::vector<OdbcColumn> Columns(SQLHSTMT statement, SQLSMALLINT count) {
  std::vector<OdbcColumn> columns;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
    columns.push_back({TextAttribute(statement, c, SQL_DESC_NAME), TextAttribute(statement, c, SQL_DESC_BASE_TABLE_NAME),
                       TextAttribute(statement, c, SQL_DESC_BASE_COLUMN_NAME)});
  }
  return columns;
}

// The column's value as UTF-16, read in pieces so that any length fits: each
// SQLGetData call returns the next one.
std::optional<std::u16string> ColumnText(SQLHSTMT statement, SQLUSMALLINT column) {
  std::u16string value;
  while (true) {
    SQLWCHAR piece[1024];
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
    if (rc == SQL_NO_DATA) return value;
    CheckStatement(rc, statement, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const size_t room = sizeof piece / sizeof(SQLWCHAR) - 1;
    const size_t units = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(SQLWCHAR) > room
                             ? room
                             : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
    value += FromSql(piece, units);
    if (rc == SQL_SUCCESS) return value;
  }
}

std::vector<OdbcRow> Rows(SQLHSTMT statement, SQLSMALLINT columns) {
  std::vector<OdbcRow> rows;
  while (true) {
    const SQLRETURN rc = SQLFetch(statement);
    if (rc == SQL_NO_DATA) return rows;
    CheckStatement(rc, statement, "SQLFetch");
    OdbcRow& row = rows.emplace_back();
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) row.push_back(ColumnText(statement, c));
  }
}

// The first row set among the results of an execution that returned
// executed; walks every later result too, so that errors of later
// statements of a batch surface.
OdbcResult Collect(SQLHSTMT statement, SQLRETURN executed) {
  OdbcResult result;
  // After SQL_NO_DATA the current result has nothing to read, though more may follow.
  bool readable = executed != SQL_NO_DATA;
  bool found = false;
  while (true) {
    if (readable && !found) {
      SQLSMALLINT columns = 0;
      CheckStatement(SQLNumResultCols(statement, &columns), statement, "SQLNumResultCols");
      if (columns > 0) {
        found = true;
        result.columns = Columns(statement, columns);
        result.rows = Rows(statement, columns);
      }
    }
    const SQLRETURN more = SQLMoreResults(statement);
    if (more == SQL_NO_DATA) return result;
    CheckStatement(more, statement, "SQLMoreResults");
    readable = true;
  }
}

}  // namespace

OdbcError::OdbcError(std::string_view call, std::string state_, std::vector<int> nativeErrors_, std::u16string text_)
    : std::runtime_error([&] {
        std::string natives;
        for (int n : nativeErrors_) natives += (natives.empty() ? "" : ",") + std::to_string(n);
        return std::string(call) + ": " + state_ + " [" + natives + "] " + ToUtf8(text_);
      }()),
      state(std::move(state_)),
      nativeError(nativeErrors_.empty() ? 0 : nativeErrors_.front()),
      nativeErrors(std::move(nativeErrors_)),
      text(std::move(text_)) {}

bool OdbcError::Has(int native) const {
  return std::find(nativeErrors.begin(), nativeErrors.end(), native) != nativeErrors.end();
}

SQL_TIMESTAMP_STRUCT OdbcTimestamp(int year, int month, int day, int hour, int minute, int second, int millis) {
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(year);
  t.month = static_cast<SQLUSMALLINT>(month);
  t.day = static_cast<SQLUSMALLINT>(day);
  t.hour = static_cast<SQLUSMALLINT>(hour);
  t.minute = static_cast<SQLUSMALLINT>(minute);
  t.second = static_cast<SQLUSMALLINT>(second);
  t.fraction = static_cast<SQLUINTEGER>(millis) * 1000000;  // nanoseconds
  return t;
}

OdbcClient::OdbcClient(const std::string& connectionString, std::chrono::seconds timeout) : timeout_(timeout) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
  SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
  SQLSetConnectAttrW(connection_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout.count()), 0);
  const std::u16string wide(connectionString.begin(), connectionString.end());
  const SQLRETURN rc = SQLDriverConnectW(connection_, nullptr, ToSql(wide), static_cast<SQLSMALLINT>(wide.size()),
                                         nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    OdbcError error = Diagnostics(SQL_HANDLE_DBC, connection_, "SQLDriverConnectW");
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    throw error;
  }
}

OdbcClient::~OdbcClient() {
  SQLDisconnect(connection_);
  SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

OdbcResult OdbcClient::Execute(std::u16string_view sql, const std::vector<OdbcParameter>& parameters) {
  Statement statement(connection_, timeout_);
  std::vector<SQLLEN> lengths;
  Bind(statement.Handle(), parameters, lengths);
  running_ = statement.Handle();
  const SQLRETURN rc = SQLExecDirectW(statement.Handle(), ToSql(sql), static_cast<SQLINTEGER>(sql.size()));
  running_ = SQL_NULL_HSTMT;
  CheckStatement(rc, statement.Handle(), "SQLExecDirectW");
  return Collect(statement.Handle(), rc);
}

std::vector<OdbcResult> OdbcClient::ExecutePreparedRepeatedly(
    std::u16string_view sql, const std::vector<std::vector<OdbcParameter>>& parameterSets) {
  Statement statement(connection_, timeout_);
  CheckStatement(SQLPrepareW(statement.Handle(), ToSql(sql), static_cast<SQLINTEGER>(sql.size())), statement.Handle(),
                 "SQLPrepareW");
  std::vector<OdbcResult> results;
  for (const auto& parameters : parameterSets) {
    std::vector<SQLLEN> lengths;
    Bind(statement.Handle(), parameters, lengths);
    const SQLRETURN rc = SQLExecute(statement.Handle());
    CheckStatement(rc, statement.Handle(), "SQLExecute");
    results.push_back(Collect(statement.Handle(), rc));
    SQLFreeStmt(statement.Handle(), SQL_CLOSE);
  }
  return results;
}

void OdbcClient::CancelRunning() {
  if (SQLHSTMT statement = running_.load(); statement != SQL_NULL_HSTMT) SQLCancel(statement);
}

}  // namespace quillmoor::test
