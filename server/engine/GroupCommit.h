// Durable commits shared among the writers of one database file.
//
// The database files that sessions write run in WAL mode with
// synchronous=NORMAL (the catalogue and files being created keep FULL): a
// COMMIT appends its frames to the -wal file (write(2), into the page cache)
// and returns without waiting for the disk. A commit is made durable here, after
// the writer has let go of the database's write gate, so that the next
// writer appends its frames while this one's flush runs; the writers that
// arrive during one flush share the next. A session acknowledges its
// statement (or COMMIT TRAN) only once WaitDurable has returned.
//
// Invariants:
// - Written() is called after COMMIT has returned, so every frame of that
//   commit has been handed to the kernel before its ticket exists.
// - A flush reads the newest ticket before it starts fdatasync; when the call
//   succeeds, every commit up to that ticket is on disk (fdatasync covers
//   every page of the file written before the call, whoever wrote it).
// - The flush syncs the -wal file now at its path (it keeps that file open
//   between flushes and opens the path again when another file stands
//   there), so it syncs the file SQLite writes now even if the log was
//   deleted and created again (that happens only when the database's last
//   connection closes, after a checkpoint that synced the data into the main
//   file; a commit's own connection stays open until it is durable). The
//   first flush of each new -wal file also syncs its directory, so the
//   file's name survives.
// - A WAL restart (the log written again from its start after a checkpoint)
//   writes into the same file: the frames it overwrites were checkpointed, and
//   a checkpoint under synchronous=NORMAL syncs the log before it copies and
//   the main file after, so they are on disk in the main file already.
// - A failed flush acknowledges nothing it may have lost: every commit
//   written before the failure and not durable by then fails, whenever its
//   waiter asks, even when a later flush succeeds (the kernel may mark a
//   page whose writeback failed clean, so no later fdatasync writes it); a
//   commit written after the failure starts a new flush.
// - A waiter returns without taking the lock only when durable_ covers its
//   ticket and no flush has ever failed (anyLost_ is set, under the lock,
//   before any later flush moves durable_ on); otherwise it asks lost_ under
//   the lock. So the end of a flush sends its waiters back to their clients
//   together, and only those that need another flush queue on the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quillmoor::server {

class GroupCommit {
 public:
  // Makes the log durable: true once everything written to it so far is on
  // disk.
  using Flush = std::function<bool()>;

  // Flushes the -wal file of databaseFile.
  explicit GroupCommit(const std::filesystem::path& databaseFile);
  explicit GroupCommit(Flush flush) : flush_(std::move(flush)) {}

  // The ticket of a commit that has just returned from SQLite.
  uint64_t Written();
  // Returns once the commit of ticket is on disk: flushes itself when no
  // flush runs, else waits for the running one and, if that began before
  // the ticket, for the next. Throws SqlError when the flush fails.
  void WaitDurable(uint64_t ticket);

 private:
  const Flush flush_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> durable_{0};    // changed under mutex_
  std::atomic<bool> anyLost_{false};    // lost_ has a range; set under mutex_
  std::atomic<uint32_t> flushesEnded_{0};  // moves on, under mutex_, as each flush's outcome is recorded
  std::mutex mutex_;
  bool flushing_ = false;
  // Ranges (after, upTo] of commits a failed flush may have lost, oldest first.
  std::vector<std::pair<uint64_t, uint64_t>> lost_;

  bool Lost(uint64_t ticket) const;
  // Flushes every commit written so far and records the outcome; called
  // with lock held and no flush running, returns with lock let go.
  void FlushAll(std::unique_lock<std::mutex>& lock);
};

}  // namespace quillmoor::server
