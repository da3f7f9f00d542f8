#include "tests/server/OdbcClient.h"

namespace quillmoor::test {

namespace {

std::u16string FromSql(const SQLWCHAR* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

const SQLWCHAR* ToSql(const std::u16string& text) { return reinterpret_cast<const SQLWCHAR*>(text.c_str()); }

[[noreturn]] void ThrowDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string firstState = "?????";
  std::vector<int> natives;
  std::u16string texts;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[2048] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, text, 2048, &length))) break;
    if (record == 1) firstState.assign(state, state + 5);
    natives.push_back(native);
    if (!texts.empty()) texts += u'\n';
    texts += FromSql(text, static_cast<size_t>(length));
  }
  throw OdbcError(firstState, natives, texts);
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) ThrowDiagnostics(type, handle);
}

std::u16string TextAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR text[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLColAttributeW(statement, column, field, text, sizeof text, &length, nullptr))) return {};
  return FromSql(text, static_cast<size_t>(length) / sizeof(SQLWCHAR));
}

}  // namespace

OdbcError::OdbcError(std::string state_, std::vector<int> nativeErrors_, std::u16string text_)
    : std::runtime_error(state_ + " [" + std::to_string(nativeErrors_.empty() ? 0 : nativeErrors_[0]) + "] " +
                         Narrow(text_)),
      state(std::move(state_)),
      nativeError(nativeErrors_.empty() ? 0 : nativeErrors_[0]),
      nativeErrors(std::move(nativeErrors_)),
      text(std::move(text_)) {}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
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

OdbcClient::OdbcClient(const std::string& connectionString) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
  SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
  SQLSetConnectAttrW(connection_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  const std::u16string wide(connectionString.begin(), connectionString.end());
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnectW(connection_, nullptr, const_cast<SQLWCHAR*>(ToSql(wide)), SQL_NTS, out, 1024,
                                         &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    try {
      ThrowDiagnostics(SQL_HANDLE_DBC, connection_);
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, connection_);
      SQLFreeHandle(SQL_HANDLE_ENV, environment_);
      throw;
    }
  }
}

OdbcClient::~OdbcClient() {
  SQLDisconnect(connection_);
  SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

void OdbcClient::Bind(SQLHSTMT statement, const std::vector<OdbcParameter>& parameters, std::vector<SQLLEN>& lengths) {
  lengths.assign(parameters.size(), 0);
  for (size_t i = 0; i < parameters.size(); ++i) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (const auto* text = std::get_if<std::u16string>(&parameters[i])) {
      lengths[i] = static_cast<SQLLEN>(text->size() * sizeof(SQLWCHAR));
      // Beyond 4000 characters only the long type carries the whole text.
      const SQLSMALLINT sqlType = text->size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      Check(SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                             std::max<SQLULEN>(text->size(), 1), 0, const_cast<char16_t*>(text->c_str()),
                             lengths[i], &lengths[i]),
            SQL_HANDLE_STMT, statement);
    } else {
      auto& time = const_cast<SQL_TIMESTAMP_STRUCT&>(std::get<SQL_TIMESTAMP_STRUCT>(parameters[i]));
      lengths[i] = sizeof time;
      Check(SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                             &time, sizeof time, &lengths[i]),
            SQL_HANDLE_STMT, statement);
    }
  }
}

OdbcResult OdbcClient::Collect(SQLHSTMT statement) {
  OdbcResult result;
  bool found = false;
  while (true) {
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement);
    if (columns > 0 && !found) {
      found = true;
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        result.columns.push_back({TextAttribute(statement, static_cast<SQLUSMALLINT>(c), SQL_DESC_NAME),
                                  TextAttribute(statement, static_cast<SQLUSMALLINT>(c), SQL_DESC_BASE_TABLE_NAME),
                                  TextAttribute(statement, static_cast<SQLUSMALLINT>(c), SQL_DESC_BASE_COLUMN_NAME)});
      }
      while (true) {
        const SQLRETURN fetched = SQLFetch(statement);
        if (fetched == SQL_NO_DATA) break;
        Check(fetched, SQL_HANDLE_STMT, statement);
        auto& row = result.rows.emplace_back();
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
          std::u16string value;
          bool null = false;
          // Long values arrive in pieces; each call returns the next one.
          while (true) {
            SQLWCHAR piece[256];
            SQLLEN indicator = 0;
            const SQLRETURN got = SQLGetData(statement, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, piece, sizeof piece,
                                             &indicator);
            if (got == SQL_NO_DATA) break;
            Check(got, SQL_HANDLE_STMT, statement);
            if (indicator == SQL_NULL_DATA) {
              null = true;
              break;
            }
            const size_t room = sizeof piece / sizeof(SQLWCHAR) - 1;
            const size_t units = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(SQLWCHAR) > room
                                     ? room
                                     : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
            value += FromSql(piece, units);
            if (got == SQL_SUCCESS) break;
          }
          row.push_back(null ? std::nullopt : std::optional(value));
        }
      }
    }
    const SQLRETURN more = SQLMoreResults(statement);
    if (more == SQL_NO_DATA) break;
    Check(more, SQL_HANDLE_STMT, statement);
  }
  return result;
}

OdbcResult OdbcClient::Execute(const std::u16string& sql, const std::vector<OdbcParameter>& parameters,
                               bool prepared) {
  if (prepared) return ExecutePreparedRepeatedly(sql, {parameters}).front();
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
  std::vector<SQLLEN> lengths;
  try {
    Bind(statement, parameters, lengths);
    running_ = statement;
    const SQLRETURN rc = SQLExecDirectW(statement, const_cast<SQLWCHAR*>(ToSql(sql)), SQL_NTS);
    running_ = SQL_NULL_HSTMT;
    Check(rc, SQL_HANDLE_STMT, statement);
    OdbcResult result = rc == SQL_NO_DATA ? OdbcResult{} : Collect(statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
  } catch (...) {
    running_ = SQL_NULL_HSTMT;
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    throw;
  }
}

std::vector<OdbcResult> OdbcClient::ExecutePreparedRepeatedly(
    const std::u16string& sql, const std::vector<std::vector<OdbcParameter>>& parameterSets) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
  std::vector<OdbcResult> results;
  try {
    Check(SQLPrepareW(statement, const_cast<SQLWCHAR*>(ToSql(sql)), SQL_NTS), SQL_HANDLE_STMT, statement);
    for (const auto& parameters : parameterSets) {
      std::vector<SQLLEN> lengths;
      Bind(statement, parameters, lengths);
      const SQLRETURN rc = SQLExecute(statement);
      Check(rc, SQL_HANDLE_STMT, statement);
      results.push_back(rc == SQL_NO_DATA ? OdbcResult{} : Collect(statement));
      SQLFreeStmt(statement, SQL_CLOSE);
    }
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    throw;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return results;
}

void OdbcClient::CancelRunning() {
  if (SQLHSTMT statement = running_.load(); statement != SQL_NULL_HSTMT) SQLCancel(statement);
}

}  // namespace quillmoor::test
