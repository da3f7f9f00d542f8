#include "bench/fill/SettleTable.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace quillmoor::bench {

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The -wal file's size; 0 when there is none.
std::uintmax_t LogSize(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file.string() + "-wal", error);
  return error ? 0 : size;
}

// The row of PRAGMA wal_checkpoint: whether it was blocked, the log's
// frames, and how many of them are now in the data file.
struct CheckpointResult {
  std::string error;
  int busy = -1;
  int logFrames = -1;
  int checkpointed = -1;
};

// Through the PRAGMA rather than sqlite3_wal_checkpoint_v2: the PRAGMA reads
// the schema first, so a fresh connection knows the file is in WAL mode.
CheckpointResult Checkpoint(sqlite3* db) {
  CheckpointResult result;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &raw, nullptr) != SQLITE_OK) {
    result.error = sqlite3_errmsg(db);
    return result;
  }
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) {
    result.error = sqlite3_errmsg(db);
    return result;
  }
  result.busy = sqlite3_column_int(raw, 0);
  result.logFrames = sqlite3_column_int(raw, 1);
  result.checkpointed = sqlite3_column_int(raw, 2);
  return result;
}

}  // namespace

void SettleTable(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (opened != SQLITE_OK)
    throw std::runtime_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  // A TRUNCATE checkpoint waits through the busy handler for the server's
  // readers and writer to let go of the log; a few attempts cover a
  // connection that is just finishing a request.
  sqlite3_busy_timeout(db.get(), 5000);
  constexpr int kAttempts = 5;
  CheckpointResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    result = Checkpoint(db.get());
    // Not blocked, all of the log copied back, and the log truncated.
    if (result.error.empty() && result.busy == 0 && result.logFrames == result.checkpointed && LogSize(file) == 0)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw std::runtime_error("cannot checkpoint the log of " + file.string() + " (" +
                           (result.error.empty() ? "busy " + std::to_string(result.busy) : result.error) + "; " +
                           std::to_string(result.checkpointed) + " of " + std::to_string(result.logFrames) +
                           " frames copied, " + std::to_string(LogSize(file)) + " bytes of log left)");
}

}  // namespace quillmoor::bench
