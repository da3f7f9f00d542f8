// A small ODBC client over unixODBC and the FreeTDS driver, with the wide
// character calls: it runs statements with bound parameters and returns the
// first row set as text, as the program's data layer reads it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quillmoor::test {

struct OdbcError : std::runtime_error {
  OdbcError(std::string state, std::vector<int> nativeErrors, std::u16string text);
  std::string state;          // of the first diagnostic record
  int nativeError;            // of the first record
  std::vector<int> nativeErrors;  // of every record
  std::u16string text;        // every record's message, one per line
};

struct OdbcColumn {
  std::u16string name;
  std::u16string baseTable;   // SQL_DESC_BASE_TABLE_NAME
  std::u16string baseColumn;  // SQL_DESC_BASE_COLUMN_NAME
};

struct OdbcResult {
  std::vector<OdbcColumn> columns;
  std::vector<std::vector<std::optional<std::u16string>>> rows;
};

// A text (SQL_WVARCHAR, SQL_WLONGVARCHAR beyond 4000 characters) or a date-time (SQL_TYPE_TIMESTAMP) parameter.
using OdbcParameter = std::variant<std::u16string, SQL_TIMESTAMP_STRUCT>;

class OdbcClient {
 public:
  // Throws OdbcError when the driver cannot connect.
  explicit OdbcClient(const std::string& connectionString);
  ~OdbcClient();
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;

  // Runs sql (parameters as '?'), directly or prepared; returns the first
  // row set, every row fetched as wide text. Throws OdbcError on any error
  // of the statement or of a later result.
  OdbcResult Execute(const std::u16string& sql, const std::vector<OdbcParameter>& parameters = {},
                     bool prepared = false);
  // Prepares once, then executes once per parameter set.
  std::vector<OdbcResult> ExecutePreparedRepeatedly(const std::u16string& sql,
                                                    const std::vector<std::vector<OdbcParameter>>& parameterSets);
  // SQLCancel on the statement that is running (from another thread).
  void CancelRunning();

 private:
  OdbcResult Collect(SQLHSTMT statement);
  void Bind(SQLHSTMT statement, const std::vector<OdbcParameter>& parameters, std::vector<SQLLEN>& lengths);

  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  std::atomic<SQLHSTMT> running_{SQL_NULL_HSTMT};
};

std::string Narrow(const std::u16string& text);  // UTF-8, for failure messages

}  // namespace quillmoor::test
