// One writer at a time per database file, among the sessions of this server.
//
// SQLite lets one connection write at a time and makes the others poll with
// growing sleeps; queueing the sessions here instead hands the file to the
// next writer the moment the previous one commits. The gate can be released
// from any thread, since a transaction may span requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/engine/GroupCommit.h"

namespace quillmoor::server {

class WriteGate {
 public:
  enum class Wait { Acquired, TimedOut, Cancelled };

  explicit WriteGate(const std::filesystem::path& file) : commits_(file) {}
  // How the commits made through this gate become durable.
  GroupCommit& Commits() { return commits_; }

  // Waits for the gate for at most timeout (no limit when empty), asking
  // cancelled now and then whether the waiting request was called off.
  Wait Acquire(std::optional<std::chrono::milliseconds> timeout, const std::function<bool()>& cancelled);
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool held_ = false;
  GroupCommit commits_;
};

// The gates of all database files, shared by every session of an engine.
class WriteGates {
 public:
  std::shared_ptr<WriteGate> For(const std::filesystem::path& file);
  // Lets go of the gate of a file that is deleted, so that a database made
  // later under the same name starts with a gate and a commit log of its own.
  void Forget(const std::filesystem::path& file);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<WriteGate>> gates_;
};

}  // namespace quillmoor::server
