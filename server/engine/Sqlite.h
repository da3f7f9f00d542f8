// A thin RAII layer over SQLite: connections with the server's settings and
// a cache of prepared statements, so that each statement shape is compiled
// once per connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

namespace quillmoor::server {

// A prepared statement borrowed from the cache; it is reset and its
// bindings cleared when the borrower lets go.
class SqliteStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  void BindNull(int index);
  void BindInt(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view utf8);
  void BindBlob(int index, const void* data, size_t size);
  // true while a row is available; throws SqlError on failure.
  bool Step();
  sqlite3_stmt* handle() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

class SqliteConnection {
 public:
  // FULL: every COMMIT is on disk when it returns. Shared: a COMMIT returns
  // once written, and its writer makes it durable through the file's
  // GroupCommit (synchronous NORMAL).
  enum class Sync { Full, Shared };
  // Opens (creating when asked) the database file with WAL, the sync mode
  // and a busy timeout, and registers the text collations (Collation.h).
  static std::unique_ptr<SqliteConnection> Open(const std::filesystem::path& file, bool create,
                                                Sync sync = Sync::Full);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs statements that return no rows; throws SqlError on failure.
  void Execute(const char* sql);
  SqliteStatement Prepare(const std::string& sql);
  // Finalizes the cached statements that name the SQLite table, once it is
  // dropped; none of them may be borrowed.
  void ForgetStatementsOn(std::string_view table);
  // stop(context, writing) is asked every few thousand steps of SQLite's
  // virtual machine, writing telling whether a running statement writes;
  // true ends the statement with RequestCancelled. SQLite undoes the whole
  // open transaction when a write is interrupted, which only the caller can
  // tell is just the statement. SQLite checks its step count whether or not
  // a handler is set, so rows cost nothing more. A null stop asks nothing.
  void InterruptWhen(bool (*stop)(void* context, bool writing), void* context);
  // Whether the database file was deleted, or another file put at its path,
  // since the connection opened it.
  bool FileMoved() const;
  int64_t Changes() const { return sqlite3_changes64(db_); }
  bool InTransaction() const { return !sqlite3_get_autocommit(db_); }
  sqlite3* handle() const { return db_; }

 private:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  static int OnProgress(void* connection);
  sqlite3* db_;
  bool (*stop_)(void*, bool) = nullptr;
  void* stopContext_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A row broke a PRIMARY KEY or a unique index; the executor reports it with
// the key's values. detail is SQLite's message, which names the index.
struct ConstraintViolation : std::runtime_error {
  explicit ConstraintViolation(std::string what = {}) : std::runtime_error("constraint violation"), detail(std::move(what)) {}
  std::string detail;
};

// Thrown when the client called off the request (an attention, or the
// server stopping): the request ends without an error message of its own.
struct RequestCancelled : std::exception {
  const char* what() const noexcept override { return "the request was cancelled"; }
};

// Turns a failed SQLite call into the SqlError a client sees.
[[noreturn]] void ThrowSqlite(sqlite3* db, int code);

}  // namespace quillmoor::server
