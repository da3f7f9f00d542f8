#include "bench/server/SqliteReader.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace quillmoor::bench {

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

ReadTotals ReadWithSqlite(const std::filesystem::path& file, const std::string& table) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));

  std::string quoted = "\"";
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  const std::string sql = "SELECT * FROM " + quoted + "\"";
  sqlite3_stmt* rawStatement = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawStatement, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(rawStatement);

  const int columns = sqlite3_column_count(statement.get());
  ReadTotals totals;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    ++totals.rows;
    for (int c = 0; c < columns; ++c) {
      sqlite3_column_text16(statement.get(), c);
      totals.codeUnits += sqlite3_column_bytes16(statement.get(), c) / 2;
    }
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
  return totals;
}

}  // namespace quillmoor::bench
