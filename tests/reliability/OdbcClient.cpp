#include "tests/reliability/OdbcClient.h"

#include <sqlucode.h>

namespace quillmoor::reliability {

namespace {

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

const SQLWCHAR* Wide(std::u16string_view text) { return reinterpret_cast<const SQLWCHAR*>(text.data()); }

// Every diagnostic record of the handle.
OdbcError Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
  std::string message(call);
  std::vector<int> natives;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER recordNative = 0;
    SQLWCHAR text[2048] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRecW(handleType, handle, record, state, &recordNative, text, SQLSMALLINT{2048}, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    const std::string stateText = ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
    if (recordNative != 0) natives.push_back(recordNative);
    message += ": [" + stateText + "] " + ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
  }
  return OdbcError(std::move(natives), message);
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw Diagnostics(handleType, handle, call);
}

// One statement handle, freed on every path out.
class Statement {
 public:
  explicit Statement(SQLHDBC connection) {
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_), SQL_HANDLE_DBC, connection, "SQLAllocHandle");
  }
  ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT Handle() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// The column's value as UTF-16, read in chunks so that any length fits.
std::optional<std::u16string> ColumnText(SQLHSTMT statement, SQLUSMALLINT column) {
  std::u16string value;
  while (true) {
    char16_t chunk[1024];
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) return value;
    Check(rc, SQL_HANDLE_STMT, statement, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const size_t room = sizeof chunk / sizeof chunk[0] - 1;
    const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / 2 > room
                           ? room
                           : static_cast<size_t>(indicator) / 2;
    value.append(chunk, got);
    if (rc == SQL_SUCCESS) return value;
  }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

OdbcClient::OdbcClient(const std::string& connectionString, std::chrono::seconds timeout) : timeout_(timeout) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
  SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
  SQLSetConnectAttr(connection_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout.count()), 0);
  const std::u16string text = Widen(connectionString);
  const SQLRETURN rc = SQLDriverConnectW(connection_, nullptr, const_cast<SQLWCHAR*>(Wide(text)),
                                         static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT);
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

void OdbcClient::ExecDirect(SQLHSTMT statement, std::u16string_view sql) {
  SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout_.count()), 0);
  const std::u16string text(sql);
  Check(SQLExecDirectW(statement, const_cast<SQLWCHAR*>(Wide(text)), static_cast<SQLINTEGER>(text.size())),
        SQL_HANDLE_STMT, statement, "SQLExecDirectW");
}

// Walks every remaining result so that errors of later statements surface.
void OdbcClient::Drain(SQLHSTMT statement) {
  while (true) {
    const SQLRETURN rc = SQLMoreResults(statement);
    if (rc == SQL_NO_DATA) return;
    Check(rc, SQL_HANDLE_STMT, statement, "SQLMoreResults");
  }
}

void OdbcClient::Execute(std::u16string_view sql) { Execute(sql, {}); }

void OdbcClient::Execute(std::u16string_view sql, const std::vector<std::u16string>& texts) {
  Statement statement(connection_);
  std::vector<SQLLEN> lengths(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    lengths[i] = static_cast<SQLLEN>(texts[i].size() * sizeof(char16_t));
    Check(SQLBindParameter(statement.Handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                           SQL_WVARCHAR, std::max<SQLULEN>(texts[i].size(), 1), 0,
                           const_cast<char16_t*>(texts[i].data()), lengths[i], &lengths[i]),
          SQL_HANDLE_STMT, statement.Handle(), "SQLBindParameter");
  }
  ExecDirect(statement.Handle(), sql);
  Drain(statement.Handle());
}

std::vector<Row> OdbcClient::Query(std::u16string_view sql) {
  Statement statement(connection_);
  ExecDirect(statement.Handle(), sql);
  // Skip results without columns (a USE or an insert count) up to the rows.
  SQLSMALLINT columns = 0;
  while (true) {
    Check(SQLNumResultCols(statement.Handle(), &columns), SQL_HANDLE_STMT, statement.Handle(), "SQLNumResultCols");
    if (columns > 0) break;
    const SQLRETURN rc = SQLMoreResults(statement.Handle());
    if (rc == SQL_NO_DATA) return {};
    Check(rc, SQL_HANDLE_STMT, statement.Handle(), "SQLMoreResults");
  }
  std::vector<Row> rows;
  while (true) {
    const SQLRETURN rc = SQLFetch(statement.Handle());
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, statement.Handle(), "SQLFetch");
    Row row;
    for (SQLSMALLINT c = 1; c <= columns; ++c) row.push_back(ColumnText(statement.Handle(), c));
    rows.push_back(std::move(row));
  }
  Drain(statement.Handle());
  return rows;
}

}  // namespace quillmoor::reliability
