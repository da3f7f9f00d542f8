#include "server/engine/GroupCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "server/common/Errors.h"

namespace quillmoor::server {

namespace {

// 0, or the errno of the failed call.
int SyncPath(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fdatasync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// The -wal file the flushes sync, kept open between them: a commit's flush
// is then a stat of the path and an fdatasync, instead of an open, an fstat
// and a close around it. A kept descriptor also hears of a write-back error
// that happened since the last flush, which one opened afterwards might not.
class OpenLog {
 public:
  OpenLog() = default;
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  ~OpenLog() { Close(); }

  // The descriptor of the file now at path, opened again when the file
  // there is another one than the kept descriptor's; -1 with errno set
  // when that fails.
  int At(const std::filesystem::path& path, const struct stat& atPath) {
    if (fd_ >= 0 && atPath.st_ino == inode_ && atPath.st_dev == device_) return fd_;
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened{};
    if (fstat(fd, &opened) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    fd_ = fd;
    inode_ = opened.st_ino;
    device_ = opened.st_dev;
    return fd_;
  }
  ino_t Inode() const { return inode_; }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  ino_t inode_ = 0;
  dev_t device_ = 0;
};

// fdatasync of the -wal file, and of its directory the first time this file
// is seen (a log created again is a new file whose name must last too).
class LogFlush {
 public:
  explicit LogFlush(const std::filesystem::path& databaseFile)
      : log_(databaseFile.string() + "-wal"), open_(std::make_shared<OpenLog>()) {}
  bool operator()();

 private:
  std::filesystem::path log_;
  std::shared_ptr<OpenLog> open_;  // shared by the copies std::function may make
  ino_t syncedLog_ = 0;  // the -wal file whose directory entry is synced
};

bool LogFlush::operator()() {
  // No log at all: SQLite removes it only after checkpointing all of it
  // into the main file and syncing that.
  struct stat atPath{};
  if (stat(log_.c_str(), &atPath) != 0) return errno == ENOENT;
  // The file at the path now holds every commit waiting for this flush: it
  // cannot be removed while their connections are open.
  const int fd = open_->At(log_, atPath);
  if (fd < 0) return errno == ENOENT;
  if (fdatasync(fd) != 0) return false;
  if (open_->Inode() == syncedLog_) return true;
  if (SyncPath(log_.parent_path().empty() ? "." : log_.parent_path()) != 0) return false;
  syncedLog_ = open_->Inode();
  return true;
}

}  // namespace

// The flush runs on one thread at a time (flushing_), so its state needs no
// lock of its own.
GroupCommit::GroupCommit(const std::filesystem::path& databaseFile) : flush_(LogFlush(databaseFile)) {}

uint64_t GroupCommit::Written() { return written_.fetch_add(1, std::memory_order_acq_rel) + 1; }

bool GroupCommit::Lost(uint64_t ticket) const {
  for (const auto& [after, upTo] : lost_)
    if (ticket > after && ticket <= upTo) return true;
  return false;
}

// A waiter whose commit is durable returns without taking the lock, so the
// end of a flush sends all its waiters back to their clients together; only
// those that need another flush queue on the lock, and the first of them
// starts it.
void GroupCommit::WaitDurable(uint64_t ticket) {
  while (true) {
    // Read before the state: a flush that ends after this read moves it on,
    // so the wait below cannot miss that end.
    const uint32_t ended = flushesEnded_.load(std::memory_order_acquire);
    // A failure is on record before any later flush can move durable_ on.
    if (durable_.load(std::memory_order_acquire) >= ticket && !anyLost_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    if (Lost(ticket)) throw SqlError(Msg::Storage, "the commit could not be written to disk");
    if (durable_.load(std::memory_order_relaxed) >= ticket) return;
    if (!flushing_) {
      FlushAll(lock);
      continue;
    }
    lock.unlock();
    flushesEnded_.wait(ended, std::memory_order_acquire);
  }
}

void GroupCommit::FlushAll(std::unique_lock<std::mutex>& lock) {
  flushing_ = true;
  const uint64_t upTo = written_.load(std::memory_order_acquire);
  lock.unlock();
  const bool ok = flush_();
  lock.lock();
  flushing_ = false;
  const uint64_t durable = durable_.load(std::memory_order_relaxed);
  const uint64_t written = written_.load(std::memory_order_acquire);
  if (ok) durable_.store(std::max(durable, upTo), std::memory_order_release);
  // Commits written while the flush ran may have been in its pages too.
  else if (!lost_.empty() && lost_.back().second >= durable) lost_.back().second = written;
  else lost_.emplace_back(durable, written);
  if (!ok) anyLost_.store(true, std::memory_order_release);
  flushesEnded_.fetch_add(1, std::memory_order_release);
  lock.unlock();
  flushesEnded_.notify_all();
}

}  // namespace quillmoor::server
