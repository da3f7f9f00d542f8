#include "bench/server/SqliteReader.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quillmoor::bench {

namespace {

// The server's type codes of the date-time types (DATETIME, DATETIME2).
constexpr int kDateTime = 6;
constexpr int kDateTime2 = 7;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
  return Statement(statement);
}

std::u16string_view BlobText(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement, column));
  return {static_cast<const char16_t*>(data), bytes / sizeof(char16_t)};
}

struct StoredTable {
  int64_t id = 0;
  std::vector<bool> timestamps;  // per column: stored as ticks
};

StoredTable FindTable(sqlite3* db, std::u16string_view name) {
  StoredTable table;
  Statement tables = Prepare(db, "SELECT id, name FROM qm_tables");
  while (sqlite3_step(tables.get()) == SQLITE_ROW)
    if (BlobText(tables.get(), 1) == name) table.id = sqlite3_column_int64(tables.get(), 0);
  if (table.id == 0) throw std::runtime_error("the data file holds no such table");
  Statement columns = Prepare(db, "SELECT type FROM qm_columns WHERE table_id = " + std::to_string(table.id) +
                                      " ORDER BY ordinal");
  while (sqlite3_step(columns.get()) == SQLITE_ROW) {
    const int type = sqlite3_column_int(columns.get(), 0);
    table.timestamps.push_back(type == kDateTime || type == kDateTime2);
  }
  return table;
}

}  // namespace

ReadTotals ReadWithSqlite(const std::filesystem::path& file, std::u16string_view tableName, Cells* keep) {
  sqlite3* raw = nullptr;
  // Without SQLite's own locking of every call, as the server opens its
  // files: one thread reads through the connection.
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  const StoredTable table = FindTable(db.get(), tableName);
  Statement rows = Prepare(db.get(), "SELECT * FROM t" + std::to_string(table.id));

  const int columns = sqlite3_column_count(rows.get());
  if (keep) keep->SetColumns(static_cast<size_t>(columns));
  ReadTotals totals;
  std::u16string cell;
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    ++totals.rows;
    for (int c = 0; c < columns; ++c) {
      cell.clear();
      const int type = sqlite3_column_type(rows.get(), c);
      switch (type) {
        case SQLITE_INTEGER: {
          const int64_t value = sqlite3_column_int64(rows.get(), c);
          if (c < static_cast<int>(table.timestamps.size()) && table.timestamps[c])
            AppendTimestamp(cell, value);
          else
            AppendInteger(cell, value);
          break;
        }
        case SQLITE_BLOB:
          cell = BlobText(rows.get(), c);
          break;
        default:
          break;
      }
      totals.codeUnits += static_cast<int64_t>(cell.size());
      if (keep) keep->Add(cell, type == SQLITE_NULL);
    }
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("reading the table: ") + sqlite3_errmsg(db.get()));
  return totals;
}

}  // namespace quillmoor::bench
