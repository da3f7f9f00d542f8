// The auto-commit writes of many sessions to one database file, written
// together.
//
// A statement that writes outside any transaction, through nothing but
// SQLite statements it can run on any connection to the file, is queued
// here as a unit of work instead of taking the write gate with its
// session's own connection. Whoever finds no leader becomes the leader: it
// takes the gate, writes every queued unit on the gate's writer connection
// in one SQLite transaction, a savepoint each, lets go of the gate and gives
// each waiting session its own outcome; each session then waits for the
// flush that makes its commit durable (GroupCommit.h), so that the end of
// one flush wakes them all together. One connection does all these writes,
// so no writer reads again the pages another connection changed, and the
// units of a batch follow each other without the gate passing from thread
// to thread.
//
// Invariants:
// 1. A unit runs at most once, on the leader's thread, while the leader
//    holds the gate; its session waits meanwhile, so the unit may use what
//    that session's thread owns.
// 2. A session returns only once its unit has its outcome, or when its wait
//    ended (LOCK_TIMEOUT, a cancel) before any leader took the unit; so no
//    unit runs after its session has stopped waiting for it.
// 3. A unit that fails is undone alone (ROLLBACK TO its savepoint) and its
//    identity values are kept as used; the others of the batch commit. When
//    SQLite lost the whole transaction (a full disk, an I/O error) or its
//    COMMIT fails, every unit of that transaction fails with that error, and
//    their identity values are kept as used.
// 4. A unit is reported written only once its commit is on disk: its
//    session waits for that after the leader gave it the commit's ticket. A
//    failed flush fails every unit it was to make durable.
// 5. There is one leader at a time. It gives up the lead once it has opened
//    the gate, waking the first queued session to lead the next batch while
//    this batch's flush runs; a leader that cannot get the gate (its
//    LOCK_TIMEOUT, a cancel) leaves the queue and hands on the lead the same
//    way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"
#include "server/engine/WriteGate.h"

namespace quillmoor::server {

class CombinedWrites {
 public:
  // One statement's write, run on db inside a transaction the leader opened;
  // it notes each identity value it takes in taken. It reports failure by
  // throwing, and its session gets that exception. It writes rows only,
  // never a table's definition (WriteGate::Wrote::RowsOnly).
  using Unit = std::function<void(SqliteConnection& db, IdentityMarks& taken)>;

  explicit CombinedWrites(WriteGate& gate) : gate_(gate) {}

  // Queues the unit and returns Acquired once it is written and on disk
  // (rethrowing, on the caller's thread, whatever the unit or its commit
  // threw); TimedOut or Cancelled when the wait ended first (timeout elapsed,
  // cancelled() said so; none: no limit), and then the unit never runs.
  WriteGate::Wait Run(const Unit& unit, std::optional<std::chrono::milliseconds> timeout,
                      const std::function<bool()>& cancelled);

 private:
  struct Request;
  using Clock = std::chrono::steady_clock;

  WriteGate::Wait Lead(Request& own, Clock::time_point deadline, const std::function<bool()>& cancelled);
  void WriteBatch(const std::vector<Request*>& batch);
  size_t WriteOneTransaction(SqliteConnection& db, const std::vector<Request*>& batch, size_t first);
  void Withdraw(Request& request);
  void PassTheLead();

  WriteGate& gate_;
  std::mutex mutex_;
  std::vector<Request*> queue_;  // waiting for a leader to take them, oldest first
  bool leading_ = false;
};

}  // namespace quillmoor::server
