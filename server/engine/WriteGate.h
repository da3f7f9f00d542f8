// One writer at a time per database file, among the sessions of this server.
//
// SQLite lets one connection write at a time and makes the others poll with
// growing sleeps; queueing the sessions here instead hands the file to the
// next writer the moment the previous one commits. The gate can be released
// from any thread, since a transaction may span requests.
//
// Invariants:
// 1. Whoever writes to the file holds its gate: a session's statement or
//    transaction on the session's own connection (StatementTransaction), or
//    the leader of the combined writes on the gate's writer connection
//    (CombinedWrites.h).
// 2. The writer connection is opened by the gate's holder when first asked
//    for, with the settings of the sessions' connections; it is used only by
//    the gate's holder.
// 3. The writer connection closes with the gate, and when the gate is
//    forgotten, which DROP DATABASE does before it deletes the files; so the
//    file it has open is always the one at the gate's path.
// 4. The definitions epoch changes as the gate opens after every holder but
//    those that wrote nothing but rows (Release(Wrote::RowsOnly): no change
//    to the tables' definitions, which raises the file's schema generation,
//    TableCache.h). Its values are unique in the process, so an epoch read
//    from one gate never equals one read from another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/engine/GroupCommit.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

class CombinedWrites;

class WriteGate {
 public:
  enum class Wait { Acquired, TimedOut, Cancelled };

  explicit WriteGate(const std::filesystem::path& file);
  ~WriteGate();
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  // How the commits made through this gate become durable.
  GroupCommit& Commits() { return commits_; }
  // The auto-commit writes of many sessions, written together.
  CombinedWrites& Combined() { return *combined_; }

  // Waits for the gate for at most timeout (no limit when empty), asking
  // cancelled now and then whether the waiting request was called off.
  Wait Acquire(std::optional<std::chrono::milliseconds> timeout, const std::function<bool()>& cancelled);
  // What the holder may have written: anything, or rows alone (no table's
  // definition, its columns, indexes and defaults).
  enum class Wrote { Anything, RowsOnly };
  void Release(Wrote wrote = Wrote::Anything);
  // Changes after every holder that may have changed a table's definition
  // has let go; the same value twice: no definition changed in between
  // (though one may be in the middle of its commit, as it could be a moment
  // after any check).
  uint64_t DefinitionsEpoch() const { return definitionsEpoch_.load(std::memory_order_acquire); }

  // The connection the combined writes are written on; only the gate's
  // holder may ask for it and use it. Throws SqlError when the file cannot
  // be opened.
  SqliteConnection& Writer();
  // The writer connection lets go of the statements it prepared for the
  // SQLite table that was dropped; the caller holds the gate.
  void TableDropped(std::string_view physical);
  // Closes the writer connection; no one may hold the gate.
  void CloseWriter() { writer_.reset(); }

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool held_ = false;
  std::atomic<uint64_t> definitionsEpoch_;
  GroupCommit commits_;
  std::unique_ptr<SqliteConnection> writer_;
  std::unique_ptr<CombinedWrites> combined_;
};

// The gates of all database files, shared by every session of an engine.
// A gate is found under its file's resolved path (symbolic links and ".."
// followed as far as the path exists), so that two spellings of one file
// share it. A path is resolved once, when its gate is first asked for, and
// again only after its gate was forgotten: resolving it costs a system call
// for each of its folders, and every USE asks for its database's gate.
class WriteGates {
 public:
  std::shared_ptr<WriteGate> For(const std::filesystem::path& file);
  // Lets go of the gate of a file that is deleted, so that a database made
  // later under the same name starts with a gate and a commit log of its own;
  // its writer connection closes at once. No one may hold the gate.
  void Forget(const std::filesystem::path& file);

 private:
  // The gate's key for the path, resolved at its first use; mutex_ held.
  const std::string& KeyOf(const std::filesystem::path& file);

  std::mutex mutex_;
  std::map<std::string, std::string> keys_;  // path as asked for -> resolved path
  std::map<std::string, std::shared_ptr<WriteGate>> gates_;  // by resolved path
};

}  // namespace quillmoor::server
