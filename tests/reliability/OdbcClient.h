// A bare ODBC client over the driver manager's wide (W) calls, the way a
// Windows program talks to SQL Server: texts go out as SQL_WVARCHAR
// parameters and come back as SQL_C_WCHAR, so every UTF-16 code unit can be
// compared as sent.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::reliability {

// A failed ODBC call: every diagnostic record's text in what(), and the
// server's error numbers (drivers often put a generic record first).
class OdbcError : public std::runtime_error {
 public:
  OdbcError(std::vector<int> nativeErrors, const std::string& message)
      : std::runtime_error(message), nativeErrors_(std::move(nativeErrors)) {}
  bool Has(int nativeError) const {
    for (int n : nativeErrors_) {
      if (n == nativeError) return true;
    }
    return false;
  }

 private:
  std::vector<int> nativeErrors_;
};

using Row = std::vector<std::optional<std::u16string>>;

class OdbcClient {
 public:
  // Connects with SQLDriverConnectW; throws OdbcError when the login fails.
  explicit OdbcClient(const std::string& connectionString,
                      std::chrono::seconds timeout = std::chrono::seconds(30));
  ~OdbcClient();
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;

  // Runs a batch and discards whatever it returns.
  void Execute(std::u16string_view sql);
  // Runs sql with each text bound, in order, as an SQL_WVARCHAR input.
  void Execute(std::u16string_view sql, const std::vector<std::u16string>& texts);
  // Runs sql and returns the rows of its first row set, every column as text.
  std::vector<Row> Query(std::u16string_view sql);

 private:
  void ExecDirect(SQLHSTMT statement, std::u16string_view sql);
  void Drain(SQLHSTMT statement);

  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  std::chrono::seconds timeout_;
};

// UTF-8 for messages; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

}  // namespace quillmoor::reliability
