// An ODBC client over unixODBC's wide (W) calls and the FreeTDS driver, the
// way a Windows program talks to SQL Server: texts go out as wide parameters
// and come back as SQL_C_WCHAR, so every UTF-16 code unit can be compared as
// sent. It runs statements, with bound parameters or prepared, and returns
// the first row set as text, as the program's data layer reads it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/tds/WireText.h"

namespace quillmoor::test {

// A failed ODBC call with all of its diagnostic records. Drivers often put a
// generic record first, so the server's error numbers are kept for every
// record; what() names the call and shows them all.
struct OdbcError : std::runtime_error {
  OdbcError(std::string_view call, std::string state, std::vector<int> nativeErrors, std::u16string text);
  // Whether any record carries this native error number.
  bool Has(int native) const;

  std::string state;              // of the first record
  int nativeError;                // of the first record
  std::vector<int> nativeErrors;  // of every record
  std::u16string text;            // every record's message, one per line
};

struct OdbcColumn {
  std::u16string name;
  std::u16string baseTable;   // SQL_DESC_BASE_TABLE_NAME
  std::u16string baseColumn;  // SQL_DESC_BASE_COLUMN_NAME
};

// Every value of a row as text; NULL is no value.
using OdbcRow = std::vector<std::optional<std::u16string>>;

struct OdbcResult {
  std::vector<OdbcColumn> columns;
  std::vector<OdbcRow> rows;
};

// A text (SQL_WVARCHAR, SQL_WLONGVARCHAR beyond 4000 characters) or a date-time (SQL_TYPE_TIMESTAMP) parameter.
using OdbcParameter = std::variant<std::u16string, SQL_TIMESTAMP_STRUCT>;

// A date-time parameter's value, to the millisecond.
SQL_TIMESTAMP_STRUCT OdbcTimestamp(int year, int month, int day, int hour, int minute, int second, int millis);

class OdbcClient {
 public:
  // Connects with SQLDriverConnectW; timeout bounds the login and each
  // statement. Throws OdbcError when the driver cannot connect.
  explicit OdbcClient(const std::string& connectionString, std::chrono::seconds timeout = std::chrono::seconds(30));
  ~OdbcClient();
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;

  // Runs sql (parameters as '?') and returns its first row set, every value
  // fetched as wide text. Throws OdbcError on any error of the statement or
  // of a later result.
  OdbcResult Execute(std::u16string_view sql, const std::vector<OdbcParameter>& parameters = {});
  // Prepares sql once, then executes it once per parameter set.
  std::vector<OdbcResult> ExecutePreparedRepeatedly(std::u16string_view sql,
                                                    const std::vector<std::vector<OdbcParameter>>& parameterSets);
  // SQLCancel on the statement Execute is running (from another thread).
  void CancelRunning();

 private:
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  std::chrono::seconds timeout_;
  std::atomic<SQLHSTMT> running_{SQL_NULL_HSTMT};
};

// UTF-8, for messages and for texts handed to other programs; unpaired
// surrogates become U+FFFD.
inline std::string ToUtf8(std::u16string_view text) { return tds::Utf16ToUtf8(text); }

}  // namespace quillmoor::test
