#include "server/engine/GroupCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "server/common/Errors.h"

namespace quillmoor::server {

namespace {

// 0, or the errno of the failed call.
int SyncPath(const std::filesystem::path& path, struct stat* info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fdatasync(fd) == 0 && (info == nullptr || fstat(fd, info) == 0) ? 0 : errno;
  close(fd);
  return error;
}

// fdatasync of the -wal file, and of its directory the first time this file
// is seen (a log created again is a new file whose name must last too).
class LogFlush {
 public:
  explicit LogFlush(const std::filesystem::path& databaseFile) : log_(databaseFile.string() + "-wal") {}
  bool operator()();

 private:
  std::filesystem::path log_;
  ino_t syncedLog_ = 0;  // the -wal file whose directory entry is synced
};

bool LogFlush::operator()() {
  struct stat info{};
  // No log at all: SQLite removes it only after checkpointing all of it
  // into the main file and syncing that.
  if (const int error = SyncPath(log_, &info)) return error == ENOENT;
  if (info.st_ino == syncedLog_) return true;
  if (SyncPath(log_.parent_path().empty() ? "." : log_.parent_path(), nullptr) != 0) return false;
  syncedLog_ = info.st_ino;
  return true;
}

}  // namespace

// The flush runs on one thread at a time (WaitDurable's flushing_), so its
// state needs no lock of its own.
GroupCommit::GroupCommit(const std::filesystem::path& databaseFile) : flush_(LogFlush(databaseFile)) {}

uint64_t GroupCommit::Written() {
  std::lock_guard lock(mutex_);
  return ++written_;
}

void GroupCommit::WaitDurable(uint64_t ticket) {
  std::unique_lock lock(mutex_);
  while (durable_ < ticket) {
    if (ticket <= failedUpTo_) throw SqlError(Msg::Storage, "the commit could not be written to disk");
    if (flushing_) {
      flushed_.wait(lock);
      continue;
    }
    flushing_ = true;
    const uint64_t upTo = written_;
    lock.unlock();
    const bool ok = flush_();
    lock.lock();
    flushing_ = false;
    if (ok) durable_ = std::max(durable_, upTo);
    else failedUpTo_ = std::max(failedUpTo_, upTo);
    flushed_.notify_all();
  }
}

}  // namespace quillmoor::server
