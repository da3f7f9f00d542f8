// A bare ODBC client on the FreeTDS driver: the baseline that the program's
// own data layer is measured against, and the tool that fills the tables.
//
// It does what any plain ODBC program does and nothing more: wide-character
// calls, values read as wide text, parameters bound with their SQL types.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::bench {

// What a read saw, so that the caller can check it and the work cannot be
// optimised away.
struct ReadTotals {
  int64_t rows = 0;
  int64_t codeUnits = 0;  // UTF-16 code units of all values read
};

class OdbcClient {
 public:
  // connectionString is a DSN-less string for SQLDriverConnect. Throws
  // std::runtime_error with the driver's diagnostics on failure.
  explicit OdbcClient(const std::string& connectionString);
  ~OdbcClient();
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;

  // Runs a batch to its end, discarding whatever it returns.
  void Execute(std::u16string_view sql);

  // Runs sql and reads every column of every row of its first row set as
  // wide text: SQLFetch a row, then SQLGetData with SQL_C_WCHAR for each of
  // its columns.
  ReadTotals ReadCellByCell(std::u16string_view sql);
  // The same through the driver's block cursor: SQL_ATTR_ROW_ARRAY_SIZE
  // rows a fetch into column arrays bound once with SQL_C_WCHAR.
  ReadTotals ReadInBlocks(std::u16string_view sql);

  // Runs an insert with three markers, two SQL_WVARCHAR texts and one
  // SQL_TYPE_TIMESTAMP, sent afresh with its parameters bound, as a client
  // that does not prepare sends it (SQLExecDirect).
  void InsertDirect(std::u16string_view sql, std::u16string_view first, std::u16string_view last,
                    const SQL_TIMESTAMP_STRUCT& time);

  // Manual commit mode; Commit ends the open transaction and returns to
  // auto-commit.
  void BeginTransaction();
  void Commit();

 private:
  // Runs sql up to its first row set; returns its column count.
  SQLSMALLINT ExecuteToRowSet(std::u16string_view sql);
  void CloseRowSet();
  void BindInsertParameters(SQLHSTMT statement, std::u16string_view first, std::u16string_view last,
                            const SQL_TIMESTAMP_STRUCT& time);
  void Release();
  void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  // The bound parameter buffers of the insert; they must outlive SQLExecute.
  std::u16string first_;
  std::u16string last_;
  SQL_TIMESTAMP_STRUCT time_{};
  SQLLEN firstLength_ = 0;
  SQLLEN lastLength_ = 0;
  SQLLEN timeLength_ = 0;
  // The block reader's column arrays, column after column.
  std::vector<SQLWCHAR> blockCells_;
  std::vector<SQLLEN> blockLengths_;
};

}  // namespace quillmoor::bench
