#include "server/engine/WriteGate.h"

#include "server/engine/CombinedWrites.h"

namespace quillmoor::server {

namespace {

// The next definitions epoch of any gate: values are never reused, so a
// table cache cannot take a new gate's epoch for the one it checked.
std::atomic<uint64_t> nextDefinitionsEpoch{1};

uint64_t NewDefinitionsEpoch() { return nextDefinitionsEpoch.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

WriteGate::WriteGate(const std::filesystem::path& file)
    : file_(file),
      definitionsEpoch_(NewDefinitionsEpoch()),
      commits_(file),
      combined_(std::make_unique<CombinedWrites>(*this)) {}

WriteGate::~WriteGate() = default;

namespace {

// How often a waiting request looks for a cancel: short enough that a client's
// attention ends the wait at once as far as a person can tell.
constexpr std::chrono::milliseconds kCancelPollInterval{5};

}  // namespace

WriteGate::Wait WriteGate::Acquire(std::optional<std::chrono::milliseconds> timeout,
                                   const std::function<bool()>& cancelled) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  std::unique_lock lock(mutex_);
  while (held_) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Wait::TimedOut;
    if (cancelled) {
      // The question may read the client's socket: not under the gate's lock.
      lock.unlock();
      const bool stop = cancelled();
      lock.lock();
      if (stop) return Wait::Cancelled;
      if (!held_) break;
    }
    opened_.wait_until(lock, std::min(deadline, now + kCancelPollInterval));
  }
  held_ = true;
  return Wait::Acquired;
}

// The epoch moves before the next holder can write, after the holder's
// commit or rollback has ended.
void WriteGate::Release(Wrote wrote) {
  if (wrote == Wrote::Anything) definitionsEpoch_.store(NewDefinitionsEpoch(), std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  opened_.notify_one();
}

// Opened as a session's connection is (Session.cpp). The file stays the one
// it opened: DROP DATABASE forgets the gate before it deletes the files.
SqliteConnection& WriteGate::Writer() {
  if (!writer_) writer_ = SqliteConnection::Open(file_, false, SqliteConnection::Sync::Shared);
  return *writer_;
}

void WriteGate::TableDropped(std::string_view physical) {
  if (writer_) writer_->ForgetStatementsOn(physical);
}

namespace {

std::string ResolvedPath(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  return (ec ? file : canonical).string();
}

}  // namespace

const std::string& WriteGates::KeyOf(const std::filesystem::path& file) {
  auto known = keys_.find(file.native());
  if (known == keys_.end()) known = keys_.emplace(file.native(), ResolvedPath(file)).first;
  return known->second;
}

void WriteGates::Forget(const std::filesystem::path& file) {
  std::shared_ptr<WriteGate> gate;
  {
    std::lock_guard lock(mutex_);
    const std::string key = KeyOf(file);
    std::erase_if(keys_, [&key](const auto& known) { return known.second == key; });
    auto found = gates_.find(key);
    if (found == gates_.end()) return;
    gate = std::move(found->second);
    gates_.erase(found);
  }
  // Closed now even if something still refers to the gate.
  gate->CloseWriter();
}

std::shared_ptr<WriteGate> WriteGates::For(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<WriteGate>& gate = gates_[KeyOf(file)];
  if (!gate) gate = std::make_shared<WriteGate>(file);
  return gate;
}

}  // namespace quillmoor::server
