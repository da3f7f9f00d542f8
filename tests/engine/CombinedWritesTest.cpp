// Auto-commit inserts of many sessions written together on the database's
// shared writer connection: each session gets its own outcome (its row
// count, its identity value, its own error), they wait behind another
// session's transaction, and the shared connection keeps no dropped
// database's file open.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

int64_t Number(const RecordingSink& sink) { return std::get<int64_t>(sink.rows.at(0).at(0)); }

// The files this process has open whose path contains part.
std::vector<std::string> OpenFilesNaming(const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().find(part) != std::string::npos) found.push_back(target.string());
  }
  return found;
}

// Each session's SCOPE_IDENTITY is the identity of the row it inserted,
// however the inserts of the sessions were put together.
TEST_F(EngineTest, ConcurrentInsertsEachGetTheirOwnRowAndIdentity) {
  constexpr int kSessions = 16;
  constexpr int kRowsEach = 25;
  auto setup = Connect();
  RunOk(*setup, u"CREATE DATABASE Many; USE Many; CREATE TABLE T (Id INT IDENTITY(1,1) PRIMARY KEY, Who INT, N INT)");
  std::vector<std::unique_ptr<Session>> sessions;
  for (int s = 0; s < kSessions; ++s) sessions.push_back(Connect(u"Many"));
  // identities[s][n]: what session s's n-th insert reported.
  std::vector<std::vector<int64_t>> identities(kSessions, std::vector<int64_t>(kRowsEach, 0));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s) {
    threads.emplace_back([&, s] {
      for (int n = 0; n < kRowsEach; ++n) {
        RecordingSink sink;
        sessions[s]->ExecuteBatch(u"INSERT INTO T (Who, N) VALUES (@who, @n); SELECT SCOPE_IDENTITY()",
                                  {Integer(u"@who", s), Integer(u"@n", n)}, sink);
        if (!sink.errors.empty() || sink.done.empty() || sink.done[0].rowCount != 1 || sink.rows.size() != 1) {
          ++failures;
          continue;
        }
        identities[s][n] = std::get<int64_t>(sink.rows[0][0]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(failures.load(), 0);
  RecordingSink rows = RunOk(*setup, u"SELECT Id, Who, N FROM T ORDER BY Id");
  ASSERT_EQ(rows.rows.size(), 400u);
  for (size_t i = 0; i < rows.rows.size(); ++i) {
    const int64_t id = std::get<int64_t>(rows.rows[i][0]);
    EXPECT_EQ(id, static_cast<int64_t>(i + 1));  // every value once, no gaps
    const int64_t who = std::get<int64_t>(rows.rows[i][1]);
    const int64_t n = std::get<int64_t>(rows.rows[i][2]);
    ASSERT_TRUE(who >= 0 && who < kSessions && n >= 0 && n < kRowsEach);
    EXPECT_EQ(identities[static_cast<size_t>(who)][static_cast<size_t>(n)], id);
  }
}

// Inserts queued behind another session's open transaction go ahead when it
// ends, and see what it did: one of them repeats the key the transaction
// inserted, and fails alone (with its own identity value kept as used) when
// the transaction commits, while the others are written; after a rollback
// it is written too.
TEST_F(EngineTest, InsertsQueuedBehindATransactionEachGetTheirOwnOutcome) {
  struct Case {
    const char* end;
    int32_t duplicateError;   // what the insert of the key 1 gets
    int64_t rowsAfter;        // rows in the table at the end
    int64_t nextIdentity;     // the identity the last insert gets
  };
  const Case cases[] = {
      {"COMMIT", 2627, 6, 7},
      {"ROLLBACK", 0, 6, 7},
  };
  constexpr int64_t kKeys[] = {10, 20, 1, 30, 40};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const std::u16string database = u"Queue" + std::u16string(1, static_cast<char16_t>(u'0' + round++));
    auto holder = Connect();
    RunOk(*holder, u"CREATE DATABASE " + database + u"; USE " + database +
                       u"; CREATE TABLE K (K INT NOT NULL CONSTRAINT PK_K PRIMARY KEY, Id INT IDENTITY(1,1)); "
                       u"BEGIN TRAN; INSERT INTO K (K) VALUES (1)");
    std::vector<std::unique_ptr<Session>> writers;
    for (size_t i = 0; i < std::size(kKeys); ++i) writers.push_back(Connect(database));
    std::vector<RecordingSink> sinks(std::size(kKeys));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kKeys); ++i)
      threads.emplace_back([&, i] {
        writers[i]->ExecuteBatch(u"INSERT INTO K (K) VALUES (@k)", {Integer(u"@k", kKeys[i])}, sinks[i]);
      });
    // Long enough for every insert to be queued behind the transaction.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const RecordingSink& sink : sinks) EXPECT_TRUE(sink.done.empty());
    RunOk(*holder, std::u16string(c.end, c.end + std::strlen(c.end)));
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < std::size(kKeys); ++i) {
      SCOPED_TRACE(kKeys[i]);
      const int32_t expected = kKeys[i] == 1 ? c.duplicateError : 0;
      if (expected == 0) {
        EXPECT_TRUE(sinks[i].errors.empty());
        ASSERT_EQ(sinks[i].done.size(), 1u);
        EXPECT_EQ(sinks[i].done[0].rowCount, 1);
        continue;
      }
      ASSERT_EQ(sinks[i].errors.size(), 1u);
      EXPECT_EQ(sinks[i].errors[0].number, expected);
      EXPECT_EQ(sinks[i].errors[0].text,
                u"Violation of PRIMARY KEY constraint 'PK_K'. Cannot insert duplicate key in object 'dbo.K'. "
                u"The duplicate key value is (1).");
    }
    RecordingSink last = RunOk(*holder, u"INSERT INTO K (K) VALUES (50); SELECT SCOPE_IDENTITY()");
    EXPECT_EQ(std::get<int64_t>(last.rows.at(0)[0]), c.nextIdentity);
    EXPECT_EQ(Number(RunOk(*holder, u"SELECT COUNT(*) FROM K")), c.rowsAfter);
    EXPECT_EQ(Number(RunOk(*holder, u"SELECT COUNT(*) FROM K WHERE K IN (10, 20, 30, 40, 50)")), 5);
  }
}

// The shared writer connection lets go of a table that is dropped and of a
// database that is dropped: the table made again under the same name and
// the database made again under the same name are written afresh, and no
// file of the dropped database stays open.
TEST_F(EngineTest, DroppingAfterCombinedInsertsLeavesNothingOfTheOldOpen) {
  auto session = Connect();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RunOk(*session, u"CREATE DATABASE Gone; USE Gone; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); "
                    u"INSERT INTO T (V) VALUES (1); INSERT INTO T (V) VALUES (2); "
                    u"DROP TABLE T; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); INSERT INTO T (V) VALUES (3)");
    RecordingSink rows = RunOk(*session, u"SELECT Id, V FROM T");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(Cells(rows.rows[0]), "1|3");
    RecordingSink dropped = Run(*session, u"USE master; DROP DATABASE Gone");
    EXPECT_TRUE(dropped.errors.empty());
    for (const auto& entry : std::filesystem::directory_iterator(dataDirectory))
      EXPECT_NE(entry.path().filename().string().rfind("Gone", 0), 0u) << entry.path();
    EXPECT_EQ(OpenFilesNaming((dataDirectory / "Gone").string()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillmoor::server::testing
