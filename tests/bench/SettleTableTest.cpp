// The read figures' tables at rest: a log that another connection keeps open
// is copied into the data file and truncated, with every row still there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "bench/fill/SettleTable.h"
#include "tests/support/TemporaryDirectory.h"

using namespace quillmoor;

namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

TEST(SettleTableTest, CopiesTheLogIntoTheDataFileWhileAnotherConnectionStaysOpen) {
  test::TemporaryDirectory directory("quillmoor-settle");
  const std::filesystem::path file = directory.Path() / "Bench.mdf";
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  // As the server leaves a freshly filled table: the rows in the log, the
  // writer's connection open and idle.
  Exec(writer, "PRAGMA journal_mode=WAL");
  Exec(writer, "PRAGMA wal_autocheckpoint=0");
  Exec(writer, "CREATE TABLE t1 (c1 INTEGER PRIMARY KEY, c2 BLOB)");
  Exec(writer, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO t1 (c2) SELECT zeroblob(100) FROM n");
  ASSERT_GT(std::filesystem::file_size(file.string() + "-wal"), 0u);

  bench::SettleTable(file);

  EXPECT_EQ(std::filesystem::file_size(file.string() + "-wal"), 0u);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(writer, "SELECT count(*), sum(length(c2)) FROM t1", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(count, 0), 3000);
  EXPECT_EQ(sqlite3_column_int64(count, 1), 300000);
  sqlite3_finalize(count);
  sqlite3_close(writer);
}

}  // namespace
