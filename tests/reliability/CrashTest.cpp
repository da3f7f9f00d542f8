// The server killed with SIGKILL at random moments and started again on the
// same data directory: nothing acknowledged is lost, nothing is stored half,
// every SQLite file stays sound, and an interrupted CREATE DATABASE or DROP
// DATABASE leaves a usable database or none.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "tests/reliability/InsertLoad.h"
#include "tests/reliability/RowCheck.h"
#include "tests/reliability/SqliteFiles.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

using test::OdbcClient;
using test::OdbcError;
using test::OdbcRow;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Random, with the seed shown so that a failing run can be repeated.
std::mt19937 SeededRandom() {
  const unsigned seed = std::random_device{}();
  std::cout << "random seed " << seed << '\n';
  return std::mt19937(seed);
}

// Checks every SQLite file the stopped server keeps, plus the extra ones;
// returns the files checked.
std::vector<std::filesystem::path> ExpectSoundFiles(const test::TestServer& server,
                                                    const std::filesystem::path& extraDirectory) {
  auto files = ServerDatabaseFiles(server.DataDirectory());
  for (const auto& entry : std::filesystem::directory_iterator(extraDirectory)) {
    if (entry.is_regular_file() && IsSqliteFile(entry.path()) &&
        std::find(files.begin(), files.end(), entry.path()) == files.end()) {
      files.push_back(entry.path());
    }
  }
  for (const auto& file : files) EXPECT_EQ(IntegrityCheck(file), "ok") << file;
  return files;
}

TEST(Crash, KillsDuringLoadLoseNoAcknowledgedInsert) {
  test::TemporaryDirectory work("quillmoor-reliability");
  test::TestServer server;
  const auto databaseFile = work.Path() / "CrashDb.mdf";
  OdbcClient(server.OdbcConnectionString()).Execute(CreateDatabaseSql(u"CrashDb", databaseFile));
  OdbcClient(server.OdbcConnectionString("CrashDb")).Execute(CreateLoadTableSql(u"Rows"));
  Endpoint endpoint(work.Path() / "endpoint", "CrashDb");
  endpoint.Follow(server);

  std::atomic<int> progress{0};
  const LoadPlan plan{.odbcClients = 24,
                      .pythonClients = 8,
                      .rowsPerClient = 500,
                      .table = u"Rows",
                      .reconnectFor = 60s,
                      .progress = &progress};
  LoadResult load;
  std::atomic<bool> finished{false};
  std::thread clients([&] {
    load = RunLoad(plan, endpoint);
    finished = true;
  });

  auto random = SeededRandom();
  int kills = 0;
  while (kills < 12 && !finished) {
    // Let a random number of inserts through on this run of the server, so
    // that every kill lands in the middle of the load.
    const int target = progress + std::uniform_int_distribution(20, 400)(random);
    const auto deadline = Clock::now() + 60s;
    while (progress < target && !finished && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 3000)(random)));
    server.Kill();
    ++kills;
    server.Restart();
    endpoint.Follow(server);
  }
  clients.join();
  server.Kill();

  EXPECT_GE(kills, 10) << "the load ended before ten kills";
  EXPECT_EQ(load.failures, std::vector<std::string>{});
  const auto files = ExpectSoundFiles(server, work.Path());
  EXPECT_NE(std::find(files.begin(), files.end(), databaseFile), files.end())
      << "the catalogue does not name " << databaseFile;

  server.Restart();
  OdbcClient reader(server.OdbcConnectionString("CrashDb"));
  const auto rows = ReadLoadTable(reader, u"Rows");
  EXPECT_EQ(CheckLoadTable(rows, load), std::vector<std::string>{});
  EXPECT_GE(rows.size(), load.acknowledged.size());
  std::cout << kills << " kills, " << load.attempts << " inserts sent, " << load.acknowledged.size()
            << " acknowledged, " << rows.size() << " rows stored\n";
  RecordProperty("kills", kills);
  RecordProperty("acknowledged", static_cast<int>(load.acknowledged.size()));
}

std::u16string Utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Connects into the database and gives a table a row and reads it back.
void ExpectUsable(const test::TestServer& server, const std::string& name) {
  OdbcClient database(server.OdbcConnectionString(name));
  database.Execute(CreateLoadTableSql(u"Probe"));
  database.Execute(u"INSERT INTO \"Probe\" (\"First\", \"Second\") VALUES (?, ?)", {u"проба", u"😀𝄞"});
  EXPECT_EQ(database.Execute(u"SELECT \"First\", \"Second\" FROM \"Probe\"").rows,
            (std::vector<OdbcRow>{{u"проба", u"😀𝄞"}}))
      << name;
}

void RemoveDatabaseFile(const std::filesystem::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix);
}

// What a kill left of a CREATE DATABASE, settled: a listed database must have
// its file and work; an unlisted one must be creatable again, where a file
// left behind may refuse the retry only with an error that names it.
std::string Settle(const test::TestServer& server, const std::string& name, const std::filesystem::path& file) {
  const std::u16string create = CreateDatabaseSql(Utf16(name), file);
  try {
    OdbcClient probe(server.OdbcConnectionString(name));
  } catch (const OdbcError& error) {
    EXPECT_TRUE(error.Has(4060)) << error.what();
    const bool leftover = std::filesystem::exists(file);
    OdbcClient master(server.OdbcConnectionString());
    try {
      master.Execute(create);
    } catch (const OdbcError& retryError) {
      EXPECT_TRUE(leftover) << retryError.what();
      EXPECT_NE(std::string(retryError.what()).find(file.string()), std::string::npos) << retryError.what();
      RemoveDatabaseFile(file);
      master.Execute(create);
      ExpectUsable(server, name);
      return "a leftover file refused the retry with a clear error";
    }
    ExpectUsable(server, name);
    return leftover ? "a leftover file, retry worked" : "no database, retry worked";
  }
  EXPECT_TRUE(std::filesystem::exists(file)) << "catalogue entry without its file " << file;
  ExpectUsable(server, name);
  return "database complete";
}

TEST(Crash, InterruptedCreateDatabaseLeavesUsableDatabaseOrNone) {
  test::TemporaryDirectory work("quillmoor-reliability");
  test::TestServer server;
  auto random = SeededRandom();
  // How long one CREATE DATABASE takes here, so that the kills aim inside it.
  OdbcClient timing(server.OdbcConnectionString());
  const auto started = Clock::now();
  timing.Execute(CreateDatabaseSql(u"Timing", work.Path() / "Timing.mdf"));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

  std::map<std::string, int> outcomes;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Interrupted" + std::to_string(i);
    const auto file = work.Path() / (name + ".mdf");
    {
      OdbcClient master(server.OdbcConnectionString());
      std::thread create([&] {
        try {
          master.Execute(CreateDatabaseSql(Utf16(name), file));
        } catch (const OdbcError&) {
          // the kill cut it off
        }
      });
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, 2 * took.count())(random)));
      server.Kill();
      create.join();
    }
    server.Restart();
    ++outcomes[Settle(server, name, file)];
  }
  // What a kill may leave, made on purpose: a file of no bytes and one of
  // foreign bytes where a database is to go.
  for (const std::string content : {"", "not a database"}) {
    const std::string name = "Leftover" + std::to_string(content.size());
    const auto file = work.Path() / (name + ".mdf");
    std::ofstream(file) << content;
    ++outcomes[Settle(server, name, file)];
  }
  server.Kill();
  ExpectSoundFiles(server, work.Path());
  for (const auto& [outcome, count] : outcomes) std::cout << count << " x " << outcome << '\n';
}

// What a kill left of a DROP DATABASE: the database whole, its rows and its
// file in place, or no database and no file of it, its name free again.
std::string SettleDrop(const test::TestServer& server, const std::string& name, const std::filesystem::path& file) {
  try {
    OdbcClient database(server.OdbcConnectionString(name));
    EXPECT_TRUE(std::filesystem::exists(file)) << "catalogue entry without its file " << file;
    EXPECT_EQ(database.Execute(u"SELECT \"First\" FROM \"Kept\"").rows, (std::vector<OdbcRow>{{u"строка"}})) << name;
    return "database whole";
  } catch (const OdbcError& error) {
    EXPECT_TRUE(error.Has(4060)) << error.what();
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    EXPECT_FALSE(std::filesystem::exists(file.string() + suffix)) << "file of a dropped database: " << file << suffix;
  OdbcClient master(server.OdbcConnectionString());
  master.Execute(CreateDatabaseSql(Utf16(name), file));
  ExpectUsable(server, name);
  return "database gone";
}

TEST(Crash, InterruptedDropDatabaseLeavesTheDatabaseOrNone) {
  test::TemporaryDirectory work("quillmoor-reliability");
  test::TestServer server;
  auto random = SeededRandom();
  const auto make = [&](const std::string& name) {
    OdbcClient master(server.OdbcConnectionString());
    master.Execute(CreateDatabaseSql(Utf16(name), work.Path() / (name + ".mdf")));
    OdbcClient database(server.OdbcConnectionString(name));
    database.Execute(CreateLoadTableSql(u"Kept"));
    database.Execute(u"INSERT INTO \"Kept\" (\"First\", \"Second\") VALUES (?, ?)", {u"строка", u"😀"});
    // Left before the connection closes, whose end the server may see after the DROP.
    database.Execute(u"USE master");
  };
  // How long one DROP DATABASE takes here, so that the kills aim inside it.
  make("Timing");
  OdbcClient timing(server.OdbcConnectionString());
  const auto started = Clock::now();
  timing.Execute(u"DROP DATABASE \"Timing\"");
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

  std::map<std::string, int> outcomes;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Dropped" + std::to_string(i);
    make(name);
    {
      OdbcClient master(server.OdbcConnectionString());
      std::thread drop([&] {
        try {
          master.Execute(u"DROP DATABASE \"" + Utf16(name) + u"\"");
        } catch (const OdbcError&) {
          // the kill cut it off
        }
      });
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, 2 * took.count())(random)));
      server.Kill();
      drop.join();
    }
    server.Restart();
    ++outcomes[SettleDrop(server, name, work.Path() / (name + ".mdf"))];
  }
  server.Kill();
  ExpectSoundFiles(server, work.Path());
  for (const auto& [outcome, count] : outcomes) std::cout << count << " x " << outcome << '\n';
}

}  // namespace
}  // namespace quillmoor::reliability
