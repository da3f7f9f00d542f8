// Durable commits shared among writers: a commit is acknowledged only by a
// flush that began after it was written, one flush serves every commit
// written before it began, and a failed flush acknowledges nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>

#include "server/engine/GroupCommit.h"
#include "server/common/Errors.h"
#include "tests/support/TemporaryDirectory.h"

namespace quillmoor::server {
namespace {

using namespace std::chrono_literals;

// A flush the test lets finish, one at a time, with the outcome it chooses.
class HeldFlush {
 public:
  bool operator()() {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !outcomes_.empty(); });
    const bool ok = outcomes_.front();
    outcomes_.erase(outcomes_.begin());
    return ok;
  }
  void Finish(bool ok) {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(ok);
    changed_.notify_all();
  }
  bool WaitStarted(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return started_ >= count; });
  }
  int Started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  std::vector<bool> outcomes_;
};

std::future<bool> WaitInThread(GroupCommit& commits, uint64_t ticket) {
  return std::async(std::launch::async, [&commits, ticket] {
    try {
      commits.WaitDurable(ticket);
      return true;
    } catch (const SqlError&) {
      return false;
    }
  });
}

bool Returned(std::future<bool>& f) { return f.wait_for(50ms) == std::future_status::ready; }

TEST(GroupCommit, ACommitWrittenDuringAFlushWaitsForTheNextAndSharesIt) {
  HeldFlush flush;
  GroupCommit commits([&] { return flush(); });
  const uint64_t first = commits.Written();
  std::future<bool> firstDone = WaitInThread(commits, first);
  ASSERT_TRUE(flush.WaitStarted(1));

  // Written while the first flush runs: it may not be on disk yet.
  const uint64_t second = commits.Written();
  const uint64_t third = commits.Written();
  std::future<bool> secondDone = WaitInThread(commits, second);
  std::future<bool> thirdDone = WaitInThread(commits, third);
  flush.Finish(true);
  EXPECT_TRUE(firstDone.get());
  EXPECT_FALSE(Returned(secondDone));
  EXPECT_FALSE(Returned(thirdDone));

  ASSERT_TRUE(flush.WaitStarted(2));
  flush.Finish(true);
  EXPECT_TRUE(secondDone.get());
  EXPECT_TRUE(thirdDone.get());
  EXPECT_EQ(flush.Started(), 2);

  // Already durable: no flush at all.
  commits.WaitDurable(second);
  EXPECT_EQ(flush.Started(), 2);
}

TEST(GroupCommit, AFailedFlushAcknowledgesNothingAndTheNextCommitFlushesAgain) {
  HeldFlush flush;
  GroupCommit commits([&] { return flush(); });
  const uint64_t lost = commits.Written();
  std::future<bool> lostDone = WaitInThread(commits, lost);
  ASSERT_TRUE(flush.WaitStarted(1));
  flush.Finish(false);
  EXPECT_FALSE(lostDone.get());

  const uint64_t next = commits.Written();
  std::future<bool> nextDone = WaitInThread(commits, next);
  ASSERT_TRUE(flush.WaitStarted(2));
  flush.Finish(true);
  EXPECT_TRUE(nextDone.get());
}

// The files this process holds open whose names end with suffix, as the
// kernel names them (a deleted file's name ends with " (deleted)").
std::vector<std::string> OpenFilesEndingWith(const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (!ec && target.ends_with(suffix)) names.push_back(target);
  }
  return names;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// SQLite deletes the log when the database's last connection closes and
// makes a new one at the next write: the flush must sync the file at the
// path then, not the deleted one it synced before.
TEST(GroupCommit, TheFlushSyncsTheLogNowAtItsPathAfterItWasMadeAgain) {
  test::TemporaryDirectory dir;
  const std::filesystem::path database = dir.Path() / "flushed.mdf";
  const std::string log = (dir.Path() / "flushed.mdf-wal").string();
  GroupCommit commits(database);

  WriteFile(log, "first log");
  commits.WaitDurable(commits.Written());
  EXPECT_EQ(OpenFilesEndingWith("flushed.mdf-wal"), std::vector<std::string>{log});

  std::filesystem::remove(log);
  WriteFile(log, "second log");
  commits.WaitDurable(commits.Written());
  EXPECT_EQ(OpenFilesEndingWith("flushed.mdf-wal"), std::vector<std::string>{log});
  EXPECT_EQ(OpenFilesEndingWith("flushed.mdf-wal (deleted)"), std::vector<std::string>{});

  // No log at all: everything was checkpointed into the main file.
  std::filesystem::remove(log);
  commits.WaitDurable(commits.Written());
}

// A commit written while a flush ran that then failed may have been in the
// pages that failed: a later flush's success does not acknowledge it, even
// when its waiter asks only afterwards; a commit written after the failure
// is acknowledged.
TEST(GroupCommit, ACommitWrittenDuringAFailedFlushIsNeverAcknowledged) {
  HeldFlush flush;
  GroupCommit commits([&] { return flush(); });
  const uint64_t first = commits.Written();
  std::future<bool> firstDone = WaitInThread(commits, first);
  ASSERT_TRUE(flush.WaitStarted(1));
  const uint64_t during = commits.Written();
  flush.Finish(false);
  EXPECT_FALSE(firstDone.get());

  const uint64_t after = commits.Written();
  std::future<bool> afterDone = WaitInThread(commits, after);
  ASSERT_TRUE(flush.WaitStarted(2));
  flush.Finish(true);
  EXPECT_TRUE(afterDone.get());
  EXPECT_FALSE(WaitInThread(commits, during).get());
  EXPECT_FALSE(WaitInThread(commits, first).get());
  EXPECT_EQ(flush.Started(), 2);
}

}  // namespace
}  // namespace quillmoor::server
