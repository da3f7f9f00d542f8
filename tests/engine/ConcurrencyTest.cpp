// Several sessions, each on its own thread, working on one database at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

constexpr int kSessions = 8;
constexpr int kRowsEach = 40;

TEST_F(EngineTest, IdentityValuesAreUniqueAndGaplessUnderConcurrentSessions) {
  auto setup = Connect();
  RunOk(*setup, u"CREATE DATABASE Busy; USE Busy; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                u"Who NVARCHAR(10), N INT)");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([&, s] {
      Message error;
      auto session = engine->Connect(u"Busy", &error);
      if (!session) {
        ++failures;
        return;
      }
      for (int n = 0; n < kRowsEach; ++n) {
        RecordingSink sink;
        session->ExecuteProcedure(u"sp_executesql",
                                  {Text(u"", u"INSERT INTO T (Who, N) VALUES (@P1, @P2)"),
                                   Text(u"", u"@P1 NVARCHAR(10),@P2 INT"), Text(u"", u"s" + std::u16string(1, u'0' + s)),
                                   Integer(u"", n)},
                                  sink);
        if (!sink.errors.empty() || sink.done.empty() || sink.done.back().rowCount != 1) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  RecordingSink select = RunOk(*setup, u"SELECT Id, Who, N FROM T ORDER BY Id");
  ASSERT_EQ(select.rows.size(), static_cast<size_t>(kSessions * kRowsEach));
  std::vector<int> perSession(kSessions, 0);
  for (size_t i = 0; i < select.rows.size(); ++i) {
    EXPECT_EQ(std::get<int64_t>(select.rows[i][0]), static_cast<int64_t>(i + 1));
    int who = std::get<std::u16string>(select.rows[i][1])[1] - u'0';
    // Each session's rows appear in the order it inserted them.
    EXPECT_EQ(std::get<int64_t>(select.rows[i][2]), perSession[static_cast<size_t>(who)]++);
  }
}

TEST_F(EngineTest, OnlyOneOfSeveralSessionsCreatesTheSameDatabase) {
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < 4; ++s) {
    threads.emplace_back([&, s] {
      Message error;
      auto session = engine->Connect(u"", &error);
      RecordingSink sink;
      // Different files, one name: the name decides.
      session->ExecuteBatch(u"CREATE DATABASE Race ON (NAME = R, FILENAME = 'C:\\race" +
                                std::u16string(1, u'0' + s) + u".mdf', SIZE = 1)",
                            {}, sink);
      if (sink.errors.empty()) ++created;
      else if (sink.errors[0].number == 1801) ++refused;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(refused.load(), 3);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDirectory / "c")) {
    EXPECT_EQ(entry.path().extension(), ".mdf");
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(EngineTest, AReaderSeesOnlyCommittedRows) {
  auto writer = Connect();
  RunOk(*writer, u"CREATE DATABASE Iso; USE Iso; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT)");
  auto reader = Connect(u"Iso");
  RunOk(*writer, u"BEGIN TRAN; INSERT INTO T (V) VALUES (1)");
  EXPECT_EQ(std::get<int64_t>(RunOk(*reader, u"SELECT COUNT(*) FROM T").rows.at(0)[0]), 0);
  RunOk(*writer, u"COMMIT");
  EXPECT_EQ(std::get<int64_t>(RunOk(*reader, u"SELECT COUNT(*) FROM T").rows.at(0)[0]), 1);
}

// A transaction keeps the database to itself until it ends, whichever thread
// ends it; the waiting writer then goes ahead instead of failing.
TEST_F(EngineTest, AWriterWaitsForAnOpenTransactionToEnd) {
  auto first = Connect();
  RunOk(*first, u"CREATE DATABASE Wait; USE Wait; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT)");
  RunOk(*first, u"BEGIN TRAN; INSERT INTO T (V) VALUES (1)");
  std::atomic<bool> written{false};
  std::thread second([&] {
    Message error;
    auto session = engine->Connect(u"Wait", &error);
    RecordingSink sink;
    session->ExecuteBatch(u"INSERT INTO T (V) VALUES (2)", {}, sink);
    written = sink.errors.empty();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(written.load());
  std::thread([&] { RunOk(*first, u"COMMIT"); }).join();
  second.join();
  EXPECT_TRUE(written.load());
  RecordingSink rows = RunOk(*first, u"SELECT Id, V FROM T ORDER BY Id");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(rows.rows[1][1]), 2);
}

// An UPDATE or DELETE that computes over the rows reads them only once the
// database is its to write: a read made while another session's
// transaction was open would write back values that transaction changed.
TEST_F(EngineTest, ARowByRowWriteReadsRowsOnlyOnceItMayWrite) {
  auto first = Connect();
  RunOk(*first, u"CREATE DATABASE Counter; USE Counter; CREATE TABLE C (Id INT PRIMARY KEY, N INT); "
                u"INSERT INTO C VALUES (1, 0), (2, 5)");
  RunOk(*first, u"BEGIN TRAN; UPDATE C SET N = N + 1 WHERE Id = 1; UPDATE C SET N = 0 WHERE Id = 2");
  std::thread second([&] {
    Message error;
    auto session = engine->Connect(u"Counter", &error);
    RunOk(*session, u"UPDATE C SET N = N + 1 WHERE Id = 1; DELETE FROM C WHERE N + 0 = 5");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread([&] { RunOk(*first, u"COMMIT"); }).join();
  second.join();
  RecordingSink rows = RunOk(*first, u"SELECT Id, N FROM C ORDER BY Id");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(rows.rows[0][1]), 2);  // both increments, not one lost
  EXPECT_EQ(std::get<int64_t>(rows.rows[1][1]), 0);  // the row set to 0 is no longer deleted
}

}  // namespace
}  // namespace quillmoor::server::testing
