#include "bench/server/ServerFigures.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

#include "bench/fill/DesignRows.h"
#include "bench/server/CellText.h"
#include "bench/server/LeanTdsReader.h"
#include "bench/server/SqliteReader.h"

namespace quillmoor::bench {

namespace {

// What the lean client asks for in LOGIN7.
constexpr uint32_t kLeanClientPacketSize = 4096;

void Expect(const ReadTotals& totals, int64_t rows, const char* who) {
  if (totals.rows != rows)
    throw std::runtime_error(std::string(who) + " read " + std::to_string(totals.rows) + " rows, not " +
                             std::to_string(rows));
}

// Runs work(i) on count threads released together; rethrows the first error.
void RunTogether(int count, const std::function<void(int)>& work) {
  std::latch start(count);
  std::vector<std::exception_ptr> errors(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        work(i);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

// One SQLite connection of the baseline, with the server's write-ahead log
// and synced as durably as the server's commits are (synchronous FULL: every
// autocommit insert is on disk when sqlite3_step returns); the row is stored
// as the server stores it.
class SqliteInserter {
 public:
  explicit SqliteInserter(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) Fail("open");
    sqlite3_busy_timeout(db_, 60000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE IF NOT EXISTS MyTable (Id INTEGER PRIMARY KEY, FirstName BLOB, LastName BLOB, Date INTEGER)");
    if (sqlite3_prepare_v2(db_, "INSERT INTO MyTable (FirstName, LastName, Date) VALUES (?, ?, ?)", -1, &insert_,
                           nullptr) != SQLITE_OK)
      Fail("prepare");
  }
  ~SqliteInserter() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  void Insert(int64_t index) {
    // Ticks since 0001-01-01 of the design row's time, as the server stores it.
    const SQL_TIMESTAMP_STRUCT t = DesignRowTime(index);
    using namespace std::chrono;
    const sys_days day{year{t.year} / t.month / t.day};
    const int64_t days = day.time_since_epoch().count() + 719'162;
    const int64_t ticks = ((days * 86'400 + t.hour * 3600 + t.minute * 60 + t.second) * 10'000'000);
    sqlite3_bind_blob(insert_, 1, kDesignFirstName.data(), static_cast<int>(kDesignFirstName.size() * 2),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 2, kDesignLastName.data(), static_cast<int>(kDesignLastName.size() * 2),
                      SQLITE_STATIC);
    sqlite3_bind_int64(insert_, 3, ticks);
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail("insert");
    sqlite3_reset(insert_);
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("SQLite " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

std::string FormatRate(double rowsPerSecond, const Samples& samples) {
  return FormatNumber(rowsPerSecond, 0) + " rows/s ±" + FormatNumber(samples.Spread() * 100, 1) + "%";
}

}  // namespace

ReportRow ServerReadFigure(const ConnectionStringFor& connect, const BenchTable& table, const Plan& plan) {
  OdbcClient client(connect(table.database));
  const std::u16string select = u"SELECT * FROM " + std::u16string(kTableName);
  ReadTotals server;
  ReadTotals sqlite;
  const PairedSamples pair = MeasurePair(
      ReadPlanFor(table.rows, plan), [&] { server = client.ReadInBlocks(select); }, [&] { sqlite = ReadWithSqlite(table.file, kTableName); });
  // Both sides must have read the same rows into the same texts.
  Expect(server, table.rows, "the bare ODBC client");
  Expect(sqlite, table.rows, "SQLite");
  if (server.codeUnits != sqlite.codeUnits)
    throw std::runtime_error("the bare ODBC client read " + std::to_string(server.codeUnits) +
                             " UTF-16 code units, SQLite " + std::to_string(sqlite.codeUnits));
  ReportRow row = RatioRow("server: SELECT * of " + std::to_string(table.rows) + " rows, bare block read vs SQLite read",
                           pair, 1);
  // No goal: what a client on FreeTDS sees, the driver's own cost included.
  row.goal = row.holds = "-";
  return row;
}

ReportRow ServerLeanReadFigure(const std::string& host, int port, const BenchTable& table, const Plan& plan,
                               std::vector<PlotPoint>& points) {
  constexpr double kGoal = 1.2;
  LeanTdsReader reader(host, port, table.database, kLeanClientPacketSize);
  const std::u16string select = u"SELECT * FROM " + std::u16string(kTableName);
  // Outside the timed runs: both readers must make the same cells of the
  // table, so that the figure compares like with like.
  {
    Cells server, sqlite;
    reader.Read(select, &server);
    ReadWithSqlite(table.file, kTableName, &sqlite);
    ExpectSameCells(server, "the lean TDS client", sqlite, "SQLite");
  }
  ReadTotals server;
  ReadTotals sqlite;
  const PairedSamples pair = MeasurePair(
      ReadPlanFor(table.rows, plan), [&] { server = reader.Read(select); },
      [&] { sqlite = ReadWithSqlite(table.file, kTableName); });
  Expect(server, table.rows, "the lean TDS client");
  Expect(sqlite, table.rows, "SQLite");
  if (server.codeUnits != sqlite.codeUnits)
    throw std::runtime_error("the lean TDS client read " + std::to_string(server.codeUnits) +
                             " UTF-16 code units, SQLite " + std::to_string(sqlite.codeUnits));
  points.push_back({"SQLite's own read of the data file", table.rows, pair.baseline.Median()});
  points.push_back({"the server's read, lean TDS client", table.rows, pair.subject.Median()});
  ReportRow row = RatioRow("server: SELECT * of " + std::to_string(table.rows) +
                               " rows, lean TDS client parsing every row vs SQLite read",
                           pair, kGoal);
  if (table.rows != 100000) row.goal = row.holds = "-";
  return row;
}

InsertThroughput InsertThroughputFigure(const ConnectionStringFor& connect, const BenchTable& table,
                                        const std::filesystem::path& scratchDirectory, int clients,
                                        int insertsPerClient) {
  // Sent as the window's Add Record sends it: the statement with its
  // parameters each time.
  const std::u16string insert = InsertStatement();
  std::vector<std::unique_ptr<OdbcClient>> servers;
  std::vector<std::unique_ptr<SqliteInserter>> sqlites;
  const std::filesystem::path scratch = scratchDirectory / ("sqlite-inserts-" + std::to_string(clients) + ".db");
  for (int i = 0; i < clients; ++i) {
    servers.push_back(std::make_unique<OdbcClient>(connect(table.database)));
    sqlites.push_back(std::make_unique<SqliteInserter>(scratch));
  }
  const PairedSamples pair = MeasurePair(
      Plan{0, 3},
      [&] {
        RunTogether(clients, [&](int c) {
          for (int i = 0; i < insertsPerClient; ++i)
            servers[c]->InsertDirect(insert, kDesignFirstName, kDesignLastName, DesignRowTime(i));
        });
      },
      [&] {
        RunTogether(clients, [&](int c) {
          for (int i = 0; i < insertsPerClient; ++i) sqlites[c]->Insert(i);
        });
      });
  const double total = static_cast<double>(clients) * insertsPerClient;
  // One client: the time of an insert at most 1/0.9 times SQLite's, i.e. at
  // least 0.9 times its rate.
  constexpr double kOneClientGoal = 1 / 0.9;
  const double ratio = pair.Ratio();
  ReportRow row{"server: durable inserts, " + std::to_string(clients) + " client" + (clients > 1 ? "s" : "") +
                    ", time per insert vs SQLite's",
                FormatRate(total / pair.subject.Median(), pair.subject),
                FormatRate(total / pair.baseline.Median(), pair.baseline),
                FormatNumber(ratio, 2),
                clients == 1 ? "<= " + FormatNumber(kOneClientGoal, 2) : "-",
                clients == 1 ? Holds(ratio, kOneClientGoal) : "-"};
  return {row, total / pair.subject.Median()};
}

ReportRow InsertScalingFigure(const InsertThroughput& one, const InsertThroughput& many, int clients) {
  constexpr double kGoal = 8;
  const double scaling = many.rowsPerSecond / one.rowsPerSecond;
  return {"server: durable inserts, " + std::to_string(clients) + " clients against 1 (group commit)",
          "x" + FormatNumber(scaling, 2),
          "-",
          FormatNumber(scaling, 2),
          ">= " + FormatNumber(kGoal, 0),
          std::isfinite(scaling) && scaling >= kGoal ? "yes" : "NO"};
}

}  // namespace quillmoor::bench
