// How long a writer waits for another session's transaction: SET LOCK_TIMEOUT,
// a cancel during the wait, and databases that never wait on each other.
#include <atomic>
#include <chrono>
#include <thread>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

// A sink whose request the test can call off from another thread.
class CancellableSink : public RecordingSink {
 public:
  bool Cancelled() override { return cancel.load(); }
  std::atomic<bool> cancel{false};
};

class LockWaitTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    holder = Connect();
    RunOk(*holder, u"CREATE DATABASE Held; CREATE DATABASE Free; USE Free; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); "
                   u"USE Held; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); BEGIN TRAN; INSERT INTO T (V) VALUES (1)");
  }
  void TearDown() override { RunOk(*holder, u"COMMIT"); }

  std::unique_ptr<Session> holder;  // keeps Held's write gate in an open transaction
};

// Every waiter starts while the transaction is open, which ends after 500 ms:
// those whose timeout is shorter fail with 1222 (the rest of the batch still
// runs), the others write once it ends.
TEST_F(LockWaitTest, EachWriterWaitsAsItsLockTimeoutSays) {
  struct Case {
    std::u16string_view set;
    int32_t error;  // 0: the insert went through
  };
  const Case cases[] = {
      {u"SET LOCK_TIMEOUT 0", 1222},
      {u"SET LOCK_TIMEOUT 50", 1222},
      {u"SET LOCK_TIMEOUT -1", 0},
      {u"SET LOCK_TIMEOUT 60000", 0},
      {u"", 0},
  };
  constexpr size_t kCases = std::size(cases);
  // Every session is connected before any thread starts: a thread reads
  // waiters[i] while the vector would still be growing otherwise.
  std::vector<std::unique_ptr<Session>> waiters;
  for (size_t i = 0; i < kCases; ++i) waiters.push_back(Connect(u"Held"));
  std::vector<RecordingSink> sinks(kCases);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kCases; ++i) {
    threads.emplace_back([&, i] {
      waiters[i]->ExecuteBatch(std::u16string(cases[i].set) + u"; INSERT INTO T (V) VALUES (2); SELECT 1", {}, sinks[i]);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  RunOk(*holder, u"COMMIT; BEGIN TRAN");
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < kCases; ++i) {
    SCOPED_TRACE(Printable(cases[i].set));
    if (cases[i].error) {
      ASSERT_EQ(sinks[i].errors.size(), 1u);
      EXPECT_EQ(sinks[i].errors[0].number, 1222);
      EXPECT_EQ(sinks[i].errors[0].text, u"Lock request time out period exceeded.");
    } else {
      EXPECT_TRUE(sinks[i].errors.empty());
    }
    EXPECT_EQ(sinks[i].rows.size(), 1u);
  }
}

TEST_F(LockWaitTest, LockTimeoutReadsBackAsSet) {
  auto session = Connect();
  EXPECT_EQ(std::get<int64_t>(RunOk(*session, u"SELECT @@LOCK_TIMEOUT").rows.at(0)[0]), -1);
  EXPECT_EQ(std::get<int64_t>(RunOk(*session, u"SET LOCK_TIMEOUT 1800; SELECT @@LOCK_TIMEOUT").rows.at(0)[0]), 1800);
  EXPECT_EQ(Run(*session, u"SET LOCK_TIMEOUT soon").errors.at(0).number, 102);
}

TEST_F(LockWaitTest, ACancelEndsTheWaitAtOnceWithoutAnError) {
  auto waiter = Connect(u"Held");
  RunOk(*waiter, u"SET LOCK_TIMEOUT 600000");
  CancellableSink sink;
  std::thread insert([&] { waiter->ExecuteBatch(u"INSERT INTO T (V) VALUES (2); INSERT INTO T (V) VALUES (3)", {}, sink); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sink.cancel = true;
  insert.join();  // returns long before the ten minutes
  EXPECT_TRUE(sink.errors.empty());
  RunOk(*holder, u"COMMIT; BEGIN TRAN");
  EXPECT_EQ(std::get<int64_t>(RunOk(*holder, u"SELECT COUNT(*) FROM T").rows.at(0)[0]), 1);
  // The session is usable afterwards.
  RunOk(*waiter, u"INSERT INTO T (V) VALUES (4)");
}

// Of two inserts queued behind the transaction, the first leads (it waits
// for the gate) and the second waits for it; a cancel of the second ends its
// wait at once, its insert is never written, and the first still goes ahead.
TEST_F(LockWaitTest, ACancelOfAnInsertQueuedBehindAnotherEndsItsWaitAlone) {
  auto first = Connect(u"Held");
  auto second = Connect(u"Held");
  RecordingSink firstSink;
  CancellableSink secondSink;
  std::thread leads([&] { first->ExecuteBatch(u"INSERT INTO T (V) VALUES (2)", {}, firstSink); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread queued([&] { second->ExecuteBatch(u"INSERT INTO T (V) VALUES (3)", {}, secondSink); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  secondSink.cancel = true;
  queued.join();  // while the transaction still holds the gate
  EXPECT_TRUE(secondSink.errors.empty());
  EXPECT_TRUE(secondSink.done.empty());
  RunOk(*holder, u"COMMIT; BEGIN TRAN");
  leads.join();
  EXPECT_TRUE(firstSink.errors.empty());
  RecordingSink rows = RunOk(*holder, u"SELECT V FROM T ORDER BY V");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(rows.rows[0][0]), 1);
  EXPECT_EQ(std::get<int64_t>(rows.rows[1][0]), 2);
}

TEST_F(LockWaitTest, AWriterInAnotherDatabaseDoesNotWait) {
  auto other = Connect(u"Free");
  RecordingSink sink = RunOk(*other, u"SET LOCK_TIMEOUT 0; INSERT INTO T (V) VALUES (1); "
                                     u"BEGIN TRAN; INSERT INTO T (V) VALUES (2); COMMIT");
  EXPECT_TRUE(sink.errors.empty());
}

}  // namespace
}  // namespace quillmoor::server::testing
