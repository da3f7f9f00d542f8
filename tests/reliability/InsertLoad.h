// Many clients inserting rows of non-Latin text into one table at once: ODBC
// threads in this process and python3-tds processes beside it. A client counts
// an insert as acknowledged only once its execute returned success; with
// reconnecting on, a failed insert is retried on a fresh connection under a
// new text (the failed attempt may or may not have landed).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

// A delimited identifier: "name" with inner quotation marks doubled.
std::u16string QuoteName(std::u16string_view name);

// CREATE DATABASE as the window words it, with its file at the given path.
std::u16string CreateDatabaseSql(std::u16string_view name, const std::filesystem::path& file);

// The table shape the window creates: an identity key, two NVARCHAR(50)
// columns and a date-time.
std::u16string CreateLoadTableSql(std::u16string_view table);

// The two texts of one row: distinct for every (client, row, attempt), Cyrillic
// and Chinese with characters outside the BMP (surrogate pairs), under 50 code
// units each.
struct RowTexts {
  std::u16string first;
  std::u16string second;
  bool operator==(const RowTexts&) const = default;
};
RowTexts TextsFor(int client, int row, int attempt);

// Where the server listens now. The crash test moves it after each restart;
// python clients read it from File(), ODBC threads from OdbcConnectionString().
class Endpoint {
 public:
  Endpoint(std::filesystem::path file, std::string database);
  void Follow(const test::TestServer& server);
  std::string OdbcConnectionString() const;
  const std::filesystem::path& File() const { return file_; }
  const std::string& Database() const { return database_; }

 private:
  std::filesystem::path file_;
  std::string database_;
  mutable std::mutex mutex_;
  std::string odbcConnectionString_;
};

struct LoadPlan {
  int odbcClients = 24;
  int pythonClients = 8;
  int rowsPerClient = 500;
  std::u16string table;
  // Zero: the first failure ends that client. Otherwise a failed insert is
  // retried on a new connection for up to this long.
  std::chrono::seconds reconnectFor{0};
  // Counts the ODBC clients' acknowledgements as they come, when set.
  std::atomic<int>* progress = nullptr;
};

struct Acknowledgement {
  int client = 0;
  int row = 0;
  int attempt = 0;
};

struct LoadResult {
  std::vector<Acknowledgement> acknowledged;
  std::vector<std::string> failures;  // one line per client that gave up
  int attempts = 0;                   // every insert sent, acknowledged or not
};

// Runs every client to its end (clients 0.. are ODBC, the rest python).
LoadResult RunLoad(const LoadPlan& plan, const Endpoint& endpoint);

}  // namespace quillmoor::reliability
