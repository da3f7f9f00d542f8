#include "server/engine/Sqlite.h"

#include <bit>

#include "server/engine/Collation.h"
#include "server/engine/TypeStorage.h"
#include "server/common/Errors.h"

namespace quillmoor::server {

static_assert(std::endian::native == std::endian::little, "text is stored as little-endian UTF-16");

namespace {

constexpr int kBusyTimeoutMs = 30'000;
// Pages kept in a connection's cache, in KiB (SQLite's negative form). A
// session keeps its connection to a database between statements, so a table
// that fits (100,000 rows of the design table take 6 MiB) is read from the
// file once rather than on every SELECT; the cache only grows as pages are
// read, and each session's is its own.
constexpr int kCacheKiB = 16 * 1024;
// Virtual machine steps between two questions whether to stop: a few
// thousand rows of a plain read, well under a millisecond.
constexpr int kProgressSteps = 100'000;

}  // namespace

void ThrowSqlite(sqlite3* db, int code) {
  int primary = code & 0xFF;
  if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
    throw ConstraintViolation(db ? sqlite3_errmsg(db) : "");
  if (primary == SQLITE_INTERRUPT) throw RequestCancelled();
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw SqlError(Msg::LockTimeout);
  throw SqlError(Msg::Storage, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

SqliteStatement::~SqliteStatement() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

void SqliteStatement::BindNull(int index) { sqlite3_bind_null(statement_, index); }
void SqliteStatement::BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }
void SqliteStatement::BindDouble(int index, double value) { sqlite3_bind_double(statement_, index, value); }
void SqliteStatement::BindText(int index, std::string_view utf8) {
  sqlite3_bind_text(statement_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}
void SqliteStatement::BindBlob(int index, const void* data, size_t size) {
  // An empty text is a zero-length BLOB, never NULL.
  if (size == 0)
    sqlite3_bind_zeroblob(statement_, index, 0);
  else
    sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT);
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ThrowSqlite(sqlite3_db_handle(statement_), rc);
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::filesystem::path& file, bool create, Sync sync) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw SqlError(Msg::Storage, reason);
  }
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  RegisterCollations(db);
  RegisterNumberFunction(db);
  connection->Execute(sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  connection->Execute(("PRAGMA cache_size=-" + std::to_string(kCacheKiB)).c_str());
  return connection;
}

SqliteConnection::~SqliteConnection() {
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

bool SqliteConnection::FileMoved() const {
  int moved = 0;
  // SQLite compares the inode it opened with the one at the path now.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

void SqliteConnection::InterruptWhen(bool (*stop)(void* context, bool writing), void* context) {
  stop_ = stop;
  stopContext_ = context;
  if (stop) sqlite3_progress_handler(db_, kProgressSteps, &SqliteConnection::OnProgress, this);
  else sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SqliteConnection::OnProgress(void* connection) {
  auto* self = static_cast<SqliteConnection*>(connection);
  bool writing = false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(self->db_, nullptr); s; s = sqlite3_next_stmt(self->db_, s))
    writing = writing || (sqlite3_stmt_busy(s) && !sqlite3_stmt_readonly(s));
  return self->stop_(self->stopContext_, writing) ? 1 : 0;
}

void SqliteConnection::Execute(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
}

SqliteStatement SqliteConnection::Prepare(const std::string& sql) {
  auto found = cache_.find(sql);
  if (found != cache_.end()) return SqliteStatement(found->second);
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                              nullptr);
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc);
  cache_.emplace(sql, statement);
  return SqliteStatement(statement);
}

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether sql names the table as a whole word (t1 is not t12 nor qm_key_t1).
bool Names(std::string_view sql, std::string_view table) {
  for (size_t at = sql.find(table); at != std::string_view::npos; at = sql.find(table, at + 1)) {
    const size_t end = at + table.size();
    if ((at == 0 || !IsNameCharacter(sql[at - 1])) && (end == sql.size() || !IsNameCharacter(sql[end]))) return true;
  }
  return false;
}

}  // namespace

void SqliteConnection::ForgetStatementsOn(std::string_view table) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (Names(it->first, table)) {
      sqlite3_finalize(it->second);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace quillmoor::server
