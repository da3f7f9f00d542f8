#include "server/engine/WriteGate.h"

namespace quillmoor::server {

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

void WriteGate::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  opened_.notify_one();
}

namespace {

std::string GateKey(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  return (ec ? file : canonical).string();
}

}  // namespace

void WriteGates::Forget(const std::filesystem::path& file) {
  const std::string key = GateKey(file);
  std::lock_guard lock(mutex_);
  gates_.erase(key);
}

std::shared_ptr<WriteGate> WriteGates::For(const std::filesystem::path& file) {
  const std::string key = GateKey(file);
  std::lock_guard lock(mutex_);
  std::shared_ptr<WriteGate>& gate = gates_[key];
  if (!gate) gate = std::make_shared<WriteGate>(file);
  return gate;
}

}  // namespace quillmoor::server
