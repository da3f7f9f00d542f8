// quillmoor-bench: starts a quillmoor-server on a free port with a fresh data
// directory, fills the benchmark tables, runs every figure and prints one
// table: figure, value, baseline, ratio, goal and whether it holds.
//
//   quillmoor-bench [--smoke] [--only server|window|add-record|startup]...
//
// --smoke runs each figure on a few hundred rows with few runs, to show in
// seconds that every benchmark still works; its figures mean nothing.
// The window figures run in a process of their own (quillmoor-bench-window),
// so that the window's memory is measured apart from the baseline's.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/fill/TableFiller.h"
#include "bench/harness/ChildProcess.h"
#include "bench/harness/Measure.h"
#include "bench/harness/Report.h"
#include "bench/odbc/ConnectionStrings.h"
#include "bench/server/ServerFigures.h"
#include "bench/startup/StartupFigure.h"
#include "tests/support/TestServer.h"

namespace quillmoor::bench {
namespace {

struct Options {
  bool smoke = false;
  std::set<std::string> only;  // empty: every figure
  bool Wants(const std::string& name) const { return only.empty() || only.count(name) > 0; }
};

// What the run measures: the full figures or the smoke run's small ones.
struct Sizes {
  std::vector<int64_t> tableRows;
  std::vector<int> clientCounts;
  int insertsPerRun = 0;  // shared among the clients of one run
  int addRecordClicks = 0;
  Plan readPlan;
  Plan startupPlan;
};

Sizes SizesFor(bool smoke) {
  if (smoke) return {{100, 300}, {1, 4}, 40, 20, {0, 1}, {0, 1}};
  return {{1000, 10000, 100000}, {1, 8, 32}, 640, 200, {2, 9}, {3, 21}};
}

Options ParseOptions(int argc, char** argv) {
  static const std::set<std::string> kFigures{"server", "window", "add-record", "startup"};
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") {
      options.smoke = true;
    } else if (arg == "--only" && i + 1 < argc && kFigures.count(argv[i + 1])) {
      options.only.insert(argv[++i]);
    } else {
      throw std::invalid_argument("usage: quillmoor-bench [--smoke] [--only server|window|add-record|startup]...");
    }
  }
  return options;
}

// The folder of this program, where its sibling programs are built.
std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The rows a benchmark program printed; fails unless it ended with 0.
std::vector<ReportRow> RowsOf(const std::vector<std::string>& argv) {
  const ChildResult result = RunChild(argv, {"QT_QPA_PLATFORM=offscreen"});
  if (result.exitCode != 0) throw std::runtime_error(argv[0] + " ended with exit code " + std::to_string(result.exitCode));
  std::vector<ReportRow> rows;
  size_t start = 0;
  while (start < result.output.size()) {
    const size_t end = std::min(result.output.find('\n', start), result.output.size());
    if (auto row = ParseRow(std::string_view(result.output).substr(start, end - start))) rows.push_back(*row);
    start = end + 1;
  }
  return rows;
}

void Progress(const std::string& text) { std::cerr << "quillmoor-bench: " << text << std::endl; }

std::string Join(const std::vector<int64_t>& values) {
  std::string text;
  for (int64_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

int Run(const Options& options) {
  const Sizes sizes = SizesFor(options.smoke);
  const std::filesystem::path bin = ProgramFolder();
  test::TestServer server;
  const auto connect = [&](const std::u16string& database) {
    return OdbcConnectionString(server.Host(), server.Port(), Ascii(database));
  };
  Progress("server on " + server.Host() + ":" + std::to_string(server.Port()) + ", data in " +
           server.DataDirectory().string());

  OdbcClient master(connect(u"master"));
  std::vector<BenchTable> tables;
  for (int64_t rows : sizes.tableRows) {
    tables.push_back(MakeBenchTable(server.DataDirectory(), ReadDatabaseName(rows), rows));
    const double seconds = TimeOnce([&] {
      CreateDatabaseAndTable(master, tables.back());
      FillTable(master, tables.back(), rows);
    });
    Progress("filled " + Ascii(tables.back().database) + " in " + FormatDuration(seconds));
  }

  std::vector<ReportRow> rows;
  const auto append = [&](std::vector<ReportRow> more) { rows.insert(rows.end(), more.begin(), more.end()); };
  if (options.Wants("window")) {
    Progress("Get DataSet through the window");
    append(RowsOf({(bin / "quillmoor-bench-window").string(), "--host", server.Host(), "--port",
                   std::to_string(server.Port()), "--read", Join(sizes.tableRows), "--runs",
                   std::to_string(sizes.readPlan.runs)}));
    append(RowsOf({(bin / "quillmoor-bench-window").string(), "--host", server.Host(), "--port",
                   std::to_string(server.Port()), "--memory", std::to_string(sizes.tableRows.front()), "--memory",
                   std::to_string(sizes.tableRows.back())}));
  }
  if (options.Wants("add-record")) {
    Progress("Add Record through the window");
    const BenchTable table = MakeBenchTable(server.DataDirectory(), kAddRecordDatabase, 0);
    CreateDatabaseAndTable(master, table);
    append(RowsOf({(bin / "quillmoor-bench-window").string(), "--host", server.Host(), "--port",
                   std::to_string(server.Port()), "--add-record", std::to_string(sizes.addRecordClicks)}));
  }
  if (options.Wants("server")) {
    Progress("the server alone");
    rows.push_back(ServerReadFigure(connect, tables.back(), sizes.readPlan, 3.0));
    const BenchTable inserts = MakeBenchTable(server.DataDirectory(), u"BenchInserts", 0);
    CreateDatabaseAndTable(master, inserts);
    for (int clients : sizes.clientCounts)
      append(InsertThroughputFigures(connect, inserts, server.DataDirectory(), {clients},
                                     std::max(1, sizes.insertsPerRun / clients)));
  }
  if (options.Wants("startup")) {
    Progress("start-up");
    rows.push_back(StartupFigure((bin / "quillmoor-bench-startup-window").string(),
                                 (bin / "quillmoor-bench-startup-bare").string(), sizes.startupPlan, 1.5));
    rows.push_back(StartupAgainstTextsFigure((bin / "quillmoor-bench-startup-window").string(),
                                             (bin / "quillmoor-bench-startup-bare-texts").string(), sizes.startupPlan));
  }
  std::cout << FormatTable(rows) << std::flush;
  return 0;
}

}  // namespace
}  // namespace quillmoor::bench

int main(int argc, char** argv) {
  try {
    return quillmoor::bench::Run(quillmoor::bench::ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-bench: " << e.what() << std::endl;
    return 1;
  }
}
