#include "server/engine/CombinedWrites.h"

#include <algorithm>
#include <exception>

#include "server/common/Errors.h"

namespace quillmoor::server {

namespace {

// How often a queued session looks for a cancel, as a session waiting for
// the gate does (WriteGate.cpp).
constexpr std::chrono::milliseconds kCancelPollInterval{5};

// The leader's transaction statements, compiled once on the writer connection.
void RunCompiled(SqliteConnection& db, const char* sql) { db.Prepare(sql).Step(); }

// One failure may be handed to several sessions (a lost transaction, a failed
// flush): each session's thread throws a copy of its own, which its handlers
// may change as they like.
[[noreturn]] void RethrowOwnCopy(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqlError& failure) {
    throw SqlError(failure);
  }
}

}  // namespace

struct CombinedWrites::Request {
  explicit Request(const Unit& work) : unit(work) {}
  // Written: committed (or failed), its durability still to wait for.
  enum class State { Queued, Taken, Written };

  const Unit& unit;
  State state = State::Queued;
  std::exception_ptr error;  // what the unit or its commit threw
  uint64_t ticket = 0;       // of its commit (GroupCommit::Written), when it has one
  std::condition_variable wake;
};

WriteGate::Wait CombinedWrites::Run(const Unit& unit, std::optional<std::chrono::milliseconds> timeout,
                                    const std::function<bool()>& cancelled) {
  const Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  Request request(unit);
  std::unique_lock lock(mutex_);
  queue_.push_back(&request);
  while (request.state != Request::State::Written) {
    if (request.state == Request::State::Taken) {
      request.wake.wait(lock);
      continue;
    }
    if (!leading_) {
      leading_ = true;
      lock.unlock();
      const WriteGate::Wait waited = Lead(request, deadline, cancelled);
      lock.lock();
      if (waited != WriteGate::Wait::Acquired) return waited;
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      Withdraw(request);
      return WriteGate::Wait::TimedOut;
    }
    if (cancelled) {
      // The question may read the client's socket: not under the lock.
      lock.unlock();
      const bool stop = cancelled();
      lock.lock();
      if (stop && request.state == Request::State::Queued) {
        Withdraw(request);
        return WriteGate::Wait::Cancelled;
      }
      if (request.state != Request::State::Queued || !leading_) continue;
    }
    request.wake.wait_until(lock, std::min(deadline, now + kCancelPollInterval));
  }
  lock.unlock();
  if (request.error) RethrowOwnCopy(request.error);
  gate_.Commits().WaitDurable(request.ticket);
  return WriteGate::Wait::Acquired;
}

// Takes the gate for every unit queued by then, writes them, opens the gate,
// hands out the outcomes and passes on the lead; each session then waits for
// its own commit to be durable, so that the end of a flush wakes them all at
// once rather than the leader first and then, one by one, the others.
WriteGate::Wait CombinedWrites::Lead(Request& own, Clock::time_point deadline,
                                     const std::function<bool()>& cancelled) {
  std::optional<std::chrono::milliseconds> timeout;
  if (deadline != Clock::time_point::max())
    timeout = std::max(std::chrono::milliseconds(0),
                       std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  const WriteGate::Wait waited = gate_.Acquire(timeout, cancelled);
  if (waited != WriteGate::Wait::Acquired) {
    std::lock_guard lock(mutex_);
    Withdraw(own);
    leading_ = false;
    PassTheLead();
    return waited;
  }
  std::vector<Request*> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    for (Request* request : batch) request->state = Request::State::Taken;
  }
  WriteBatch(batch);
  // The units write rows (and identity counters, which no definition holds).
  gate_.Release(WriteGate::Wrote::RowsOnly);
  // A session may return (and its request go) as soon as it sees Written,
  // so nothing of the batch is touched after the lock is let go.
  std::lock_guard lock(mutex_);
  leading_ = false;
  PassTheLead();
  for (Request* request : batch) {
    request->state = Request::State::Written;
    if (request != &own) request->wake.notify_one();
  }
  return WriteGate::Wait::Acquired;
}

// Every unit of the batch written, in as few transactions as their failures
// allow; each gets its error or the ticket of its commit.
void CombinedWrites::WriteBatch(const std::vector<Request*>& batch) {
  try {
    SqliteConnection& db = gate_.Writer();
    for (size_t next = 0; next < batch.size();) next = WriteOneTransaction(db, batch, next);
  } catch (...) {
    // The writer connection could not be opened.
    for (Request* request : batch)
      if (!request->error) request->error = std::current_exception();
  }
}

// Writes batch[first], batch[first + 1], ... in one transaction, each under
// a savepoint of its own, up to the end of the batch or to a unit whose
// failure lost the transaction; returns the index after the last unit it
// wrote. A commit gives its ticket to each unit it wrote.
size_t CombinedWrites::WriteOneTransaction(SqliteConnection& db, const std::vector<Request*>& batch, size_t first) {
  try {
    RunCompiled(db, "BEGIN IMMEDIATE");
  } catch (...) {
    for (size_t i = first; i < batch.size(); ++i) batch[i]->error = std::current_exception();
    return batch.size();
  }
  IdentityMarks takenByAll;
  std::exception_ptr lost;  // why the whole transaction is gone
  size_t next = first;
  while (next < batch.size() && !lost) {
    Request& request = *batch[next++];
    IdentityMarks taken;
    try {
      RunCompiled(db, "SAVEPOINT qm_combined");
      request.unit(db, taken);
      RunCompiled(db, "RELEASE qm_combined");
    } catch (...) {
      request.error = std::current_exception();
      if (!db.InTransaction()) lost = request.error;
      else
        try {
          db.Execute("ROLLBACK TO qm_combined; RELEASE qm_combined");
          KeepIdentityGaps(db, taken, true);
        } catch (...) {
          lost = std::current_exception();
        }
    }
    for (const auto& [table, value] : taken) takenByAll[table] = value;
  }
  if (!lost) {
    try {
      RunCompiled(db, "COMMIT");
      const uint64_t ticket = gate_.Commits().Written();
      for (size_t i = first; i < next; ++i) batch[i]->ticket = ticket;
      return next;
    } catch (...) {
      lost = std::current_exception();
    }
  }
  try {
    if (db.InTransaction()) db.Execute("ROLLBACK");
    KeepIdentityGaps(db, takenByAll, false);
  } catch (...) {
    // The connection is left as SQLite left it; the next batch reports any problem.
  }
  for (size_t i = first; i < next; ++i)
    if (!batch[i]->error) batch[i]->error = lost;
  return next;
}

void CombinedWrites::Withdraw(Request& request) { std::erase(queue_, &request); }

// The first queued session leads next; a session that arrives first finds no
// leader and takes the lead itself.
void CombinedWrites::PassTheLead() {
  if (!queue_.empty()) queue_.front()->wake.notify_one();
}

}  // namespace quillmoor::server
