#include "server/engine/WriteGate.h"

namespace quillmoor::server {

bool WriteGate::Acquire(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!opened_.wait_for(lock, timeout, [this] { return !held_; })) return false;
  held_ = true;
  return true;
}

void WriteGate::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  opened_.notify_one();
}

std::shared_ptr<WriteGate> WriteGates::For(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(file, ec);
  std::lock_guard lock(mutex_);
  std::shared_ptr<WriteGate>& gate = gates_[(ec ? file : canonical).string()];
  if (!gate) gate = std::make_shared<WriteGate>();
  return gate;
}

}  // namespace quillmoor::server
