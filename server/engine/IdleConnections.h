// SQLite connections to databases that no session has open at the moment,
// kept for the next session that opens the database.
//
// A session keeps only its current database open between requests, so that
// an idle session keeps no other database from being dropped; a batch whose
// USE ends with its scope (sp_executesql) would otherwise open the file
// again on every call: its pragmas, collations and catalogue. A kept
// connection is not a use of its database: DROP DATABASE, once it has the
// database to itself, closes the kept connections before it deletes the
// files. The table definitions read through a connection (TableCache.h)
// are kept with it: they are checked against the file's schema generation
// on every use, whichever session reads them.
//
// Invariants:
// - A connection is kept under its database's folded name and creation
//   token, so a database made again under the same name (and file) never
//   gets a connection to the one that was dropped.
// - A connection is given back while its session still uses the database
//   (DatabaseUse), so a drop either sees the use and refuses, or finds the
//   connection kept and closes it.
// - A connection whose file was deleted or replaced since it opened is never
//   handed out. (Closing it touches no file now at its path: SQLite neither
//   checkpoints nor deletes the -wal when the file it opened has moved.)
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "server/engine/Catalog.h"
#include "server/engine/Sqlite.h"
#include "server/engine/TableCache.h"

namespace quillmoor::server {

class IdleConnections {
 public:
  // A kept connection to the database, or nullptr when there is none; tables
  // gets the definitions kept with it.
  std::unique_ptr<SqliteConnection> Take(const DatabaseEntry& entry, TableCache& tables);
  // Keeps the connection (and the definitions read through it) for later,
  // unless it is inside a transaction; the oldest kept connections are
  // closed beyond the limits.
  void Give(const DatabaseEntry& entry, std::unique_ptr<SqliteConnection> connection, TableCache tables);
  // Closes every kept connection to the database of that folded name.
  void Forget(const std::u16string& key);
  // Lets the kept connections to the database of that folded name go of the
  // statements they prepared for the SQLite table that was dropped.
  void TableDropped(const std::u16string& key, const std::string& physical);

 private:
  struct Kept {
    std::u16string key;  // the database's folded name
    std::string token;   // its creation token
    std::unique_ptr<SqliteConnection> connection;
    TableCache tables;
  };

  std::mutex mutex_;
  std::deque<Kept> kept_;  // oldest first
};

// A session's connection to one database: it is given to the idle
// connections when the session lets go of the database.
class DatabaseConnection {
 public:
  DatabaseConnection() = default;
  DatabaseConnection(std::unique_ptr<SqliteConnection> connection, TableCache tables, IdleConnections* idle,
                     DatabaseEntry entry)
      : connection_(std::move(connection)), tables_(std::move(tables)), idle_(idle), entry_(std::move(entry)) {}
  ~DatabaseConnection();
  DatabaseConnection(DatabaseConnection&&) noexcept = default;
  DatabaseConnection& operator=(DatabaseConnection&& other) noexcept;
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;

  SqliteConnection& operator*() const { return *connection_; }
  SqliteConnection* operator->() const { return connection_.get(); }
  SqliteConnection* get() const { return connection_.get(); }
  explicit operator bool() const { return connection_ != nullptr; }
  // The definitions of the tables read through this connection.
  TableCache& tables() { return tables_; }

 private:
  void GiveBack();

  std::unique_ptr<SqliteConnection> connection_;
  TableCache tables_;
  IdleConnections* idle_ = nullptr;
  DatabaseEntry entry_;
};

}  // namespace quillmoor::server
