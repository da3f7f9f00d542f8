#include "tests/reliability/InsertLoad.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/reliability/Spawn.h"
#include "tests/support/OdbcClient.h"

namespace quillmoor::reliability {

using test::OdbcClient;
using test::OdbcError;
using test::ToUtf8;

namespace {

using Clock = std::chrono::steady_clock;

std::u16string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return {text.begin(), text.end()};
}

std::u16string InsertSql(std::u16string_view table) {
  return u"INSERT INTO " + QuoteName(table) + u" (\"First\", \"Second\") VALUES (?, ?)";
}

// UTF-16LE as hex digits, the form the python clients read their texts in.
std::string Hex(std::u16string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (char16_t unit : text) {
    for (uint8_t byte : {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)}) {
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    }
  }
  return out;
}

// Collects what every client reports; clients run on their own threads.
struct Outcome {
  std::mutex mutex;
  LoadResult result;
  void Add(const LoadResult& part) {
    std::lock_guard lock(mutex);
    result.acknowledged.insert(result.acknowledged.end(), part.acknowledged.begin(), part.acknowledged.end());
    result.failures.insert(result.failures.end(), part.failures.begin(), part.failures.end());
    result.attempts += part.attempts;
  }
};

// One ODBC client: a connection kept across inserts and replaced after any
// failure when reconnecting is allowed.
LoadResult RunOdbcClient(int client, const LoadPlan& plan, const Endpoint& endpoint) {
  LoadResult result;
  const std::u16string sql = InsertSql(plan.table);
  std::unique_ptr<OdbcClient> connection;
  for (int row = 0; row < plan.rowsPerClient; ++row) {
    const auto deadline = Clock::now() + plan.reconnectFor;
    for (int attempt = 0;; ++attempt) {
      try {
        if (!connection) connection = std::make_unique<OdbcClient>(endpoint.OdbcConnectionString());
        const RowTexts texts = TextsFor(client, row, attempt);
        ++result.attempts;
        connection->Execute(sql, {texts.first, texts.second});
        result.acknowledged.push_back({client, row, attempt});
        if (plan.progress) ++*plan.progress;
        break;
      } catch (const OdbcError& error) {
        connection.reset();
        if (Clock::now() >= deadline) {
          result.failures.push_back("ODBC client " + std::to_string(client) + " row " + std::to_string(row) + ": " +
                                    error.what());
          return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  return result;
}

// One python3-tds process; it reports "ack ROW ATTEMPT" lines, "attempts N"
// and, when it gives up, "failure TEXT".
LoadResult RunPythonClient(int client, const LoadPlan& plan, const Endpoint& endpoint) {
  const std::filesystem::path work = endpoint.File().string() + ".client" + std::to_string(client);
  {
    std::ofstream texts(work.string() + ".in");
    for (int row = 0; row < plan.rowsPerClient; ++row) {
      const RowTexts t = TextsFor(client, row, 0);
      texts << Hex(t.first) << ' ' << Hex(t.second) << '\n';
    }
  }
  const std::string script = QUILLMOOR_TDS_CLIENT_SCRIPT;
  const std::string table = ToUtf8(plan.table);
  std::vector<std::string> args{"/usr/bin/python3",      script,
                                "--endpoint",            endpoint.File().string(),
                                "--database",            endpoint.Database(),
                                "--table",               table,
                                "--texts",               work.string() + ".in",
                                "--reconnect-for",       std::to_string(plan.reconnectFor.count())};
  const std::string out = work.string() + ".out";
  LoadResult result;
  const pid_t pid = SpawnWritingTo(args, out);
  if (pid < 0) {
    result.failures.push_back("cannot start /usr/bin/python3");
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream report(out);
  std::string word;
  while (report >> word) {
    if (word == "ack") {
      Acknowledgement a{client, 0, 0};
      report >> a.row >> a.attempt;
      result.acknowledged.push_back(a);
    } else if (word == "attempts") {
      report >> result.attempts;
    } else {
      std::string rest;
      std::getline(report, rest);
      result.failures.push_back("python client " + std::to_string(client) + ": " + word + rest);
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failures.push_back("python client " + std::to_string(client) + " exited with status " +
                              std::to_string(status));
  }
  return result;
}

}  // namespace

std::u16string QuoteName(std::u16string_view name) {
  std::u16string quoted = u"\"";
  for (char16_t c : name) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  return quoted + u'"';
}

std::u16string CreateDatabaseSql(std::u16string_view name, const std::filesystem::path& file) {
  const std::string path = file.string();
  return u"CREATE DATABASE " + QuoteName(name) + u"\r\nON\r\n(\r\nNAME = " + QuoteName(std::u16string(name) + u"_dat") +
         u",\r\nFILENAME = " + QuoteName(std::u16string(path.begin(), path.end())) + u",\r\nSIZE = 2\r\n)\r\n";
}

std::u16string CreateLoadTableSql(std::u16string_view table) {
  return u"CREATE TABLE " + QuoteName(table) +
         u" (Id INT IDENTITY(1,1) NOT NULL, \"First\" NVARCHAR(50), \"Second\" NVARCHAR(50), Date DATETIME, "
         u"PRIMARY KEY (Id))";
}

RowTexts TextsFor(int client, int row, int attempt) {
  // tds_client.py appends the same " #attempt" to the first text of a retry.
  RowTexts texts{u"Клиент " + Digits(client, 2) + u" строка " + Digits(row, 3),
                 u"汉字𠜎 " + Digits(client, 2) + u"-" + Digits(row, 3) + u" 😀𝄞 Ωμέγα"};
  if (attempt > 0) texts.first += u" #" + Digits(attempt, 1);
  return texts;
}

Endpoint::Endpoint(std::filesystem::path file, std::string database)
    : file_(std::move(file)), database_(std::move(database)) {}

void Endpoint::Follow(const test::TestServer& server) {
  std::lock_guard lock(mutex_);
  odbcConnectionString_ = server.OdbcConnectionString(database_);
  // Written aside and renamed, so that a python client never reads half a line.
  const std::filesystem::path aside = file_.string() + ".new";
  std::ofstream(aside) << server.Host() << ' ' << server.Port() << '\n';
  std::filesystem::rename(aside, file_);
}

std::string Endpoint::OdbcConnectionString() const {
  std::lock_guard lock(mutex_);
  return odbcConnectionString_;
}

LoadResult RunLoad(const LoadPlan& plan, const Endpoint& endpoint) {
  Outcome outcome;
  std::vector<std::thread> clients;
  for (int client = 0; client < plan.odbcClients + plan.pythonClients; ++client) {
    clients.emplace_back([&, client] {
      outcome.Add(client < plan.odbcClients ? RunOdbcClient(client, plan, endpoint)
                                            : RunPythonClient(client, plan, endpoint));
    });
  }
  for (auto& c : clients) c.join();
  return std::move(outcome.result);
}

}  // namespace quillmoor::reliability
