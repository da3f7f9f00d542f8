// quillmoor-bench: starts a quillmoor-server on a free port with a fresh data
// directory, fills the benchmark tables, runs every figure and prints one
// table: figure, value, baseline, ratio, goal and whether it holds.
//
//   quillmoor-bench [--smoke] [--only server|inserts|window|add-record|startup]... [--plot FILE.svg]
//
// --smoke runs each figure on a few hundred rows with few runs, to show in
// seconds that every benchmark still works; its figures mean nothing.
// --plot draws the read figures' times against their rows into an SVG file.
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

#include "bench/fill/SettleTable.h"
#include "bench/fill/TableFiller.h"
#include "bench/harness/ChildProcess.h"
#include "bench/harness/Measure.h"
#include "bench/harness/Plot.h"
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
  std::filesystem::path plot;  // empty: no picture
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
  return {{1000, 10000, 100000, 1000000}, {1, 8, 32}, 1920, 200, {2, 9}, {3, 21}};
}

Options ParseOptions(int argc, char** argv) {
  static const std::set<std::string> kFigures{"server", "inserts", "window", "add-record", "startup"};
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") {
      options.smoke = true;
    } else if (arg == "--only" && i + 1 < argc && kFigures.count(argv[i + 1])) {
      options.only.insert(argv[++i]);
    } else if (arg == "--plot" && i + 1 < argc) {
      options.plot = argv[++i];
    } else {
      throw std::invalid_argument(
          "usage: quillmoor-bench [--smoke] [--only server|inserts|window|add-record|startup]... [--plot FILE.svg]");
    }
  }
  return options;
}

// The folder of this program, where its sibling programs are built.
std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The rows a benchmark program printed, its plot points added to points;
// fails unless it ended with 0.
std::vector<ReportRow> RowsOf(const std::vector<std::string>& argv, std::vector<PlotPoint>& points) {
  const ChildResult result = RunChild(argv, {"QT_QPA_PLATFORM=offscreen"});
  if (result.exitCode != 0) throw std::runtime_error(argv[0] + " ended with exit code " + std::to_string(result.exitCode));
  std::vector<ReportRow> rows;
  size_t start = 0;
  while (start < result.output.size()) {
    const size_t end = std::min(result.output.find('\n', start), result.output.size());
    const std::string_view line = std::string_view(result.output).substr(start, end - start);
    if (auto row = ParseRow(line)) rows.push_back(*row);
    if (auto point = ParsePoint(line)) points.push_back(*point);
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

// One run against one fresh server; the tables a figure needs are filled
// before it is measured.
class BenchRun {
 public:
  BenchRun(const Options& options, Sizes sizes) : options_(options), sizes_(std::move(sizes)) {
    Progress("server on " + server_.Host() + ":" + std::to_string(server_.Port()) + ", data in " +
             server_.DataDirectory().string());
  }

  std::vector<ReportRow> Figures() {
    std::vector<ReportRow> rows;
    const auto append = [&](const std::vector<ReportRow>& more) { rows.insert(rows.end(), more.begin(), more.end()); };
    if (options_.Wants("window")) append(GetDataSetFigures());
    if (options_.Wants("add-record")) append(AddRecordFigures());
    if (options_.Wants("server")) append(ServerReadFigures());
    // The durable inserts belong to the server's figures and can run alone.
    if (options_.Wants("server") || options_.Wants("inserts")) append(InsertFigures());
    if (options_.Wants("startup")) append(StartupFigures());
    return rows;
  }

  const std::vector<PlotPoint>& Points() const { return points_; }

 private:
  std::string Connect(const std::u16string& database) const {
    return OdbcConnectionString(server_.Host(), server_.Port(), Ascii(database));
  }

  const std::vector<BenchTable>& ReadTables() {
    if (!readTables_.empty()) return readTables_;
    for (int64_t rows : sizes_.tableRows) {
      readTables_.push_back(MakeBenchTable(server_.DataDirectory(), ReadDatabaseName(rows), rows));
      const double seconds = TimeOnce([&] {
        CreateDatabaseAndTable(master_, readTables_.back());
        FillTable(master_, readTables_.back(), rows);
      });
      // Read at rest: the figures read the data file, not the fill's log.
      SettleTable(readTables_.back().file);
      Progress("filled " + Ascii(readTables_.back().database) + " in " + FormatDuration(seconds));
    }
    return readTables_;
  }

  // quillmoor-bench-window on this server with the figure's options.
  std::vector<ReportRow> WindowRows(const std::vector<std::string>& figureOptions) {
    std::vector<std::string> argv{(bin_ / "quillmoor-bench-window").string(), "--host", server_.Host(), "--port",
                                  std::to_string(server_.Port())};
    argv.insert(argv.end(), figureOptions.begin(), figureOptions.end());
    return RowsOf(argv, points_);
  }

  // The memory of the two largest tables over the smallest, each measured
  // in a window of its own.
  std::vector<ReportRow> GetDataSetFigures() {
    ReadTables();
    Progress("Get DataSet through the window");
    std::vector<ReportRow> rows =
        WindowRows({"--read", Join(sizes_.tableRows), "--runs", std::to_string(sizes_.readPlan.runs)});
    const std::vector<int64_t>& sizes = sizes_.tableRows;
    for (size_t i = std::max<size_t>(sizes.size(), 3) - 2; i < sizes.size(); ++i) {
      const std::vector<ReportRow> memory =
          WindowRows({"--memory", std::to_string(sizes.front()), "--memory", std::to_string(sizes[i])});
      rows.insert(rows.end(), memory.begin(), memory.end());
    }
    return rows;
  }

  std::vector<ReportRow> AddRecordFigures() {
    Progress("Add Record through the window");
    CreateDatabaseAndTable(master_, MakeBenchTable(server_.DataDirectory(), kAddRecordDatabase, 0));
    return WindowRows({"--add-record", std::to_string(sizes_.addRecordClicks)});
  }

  ConnectionStringFor Connector() const {
    return [this](const std::u16string& database) { return Connect(database); };
  }

  std::vector<ReportRow> ServerReadFigures() {
    Progress("the server alone");
    std::vector<ReportRow> rows;
    for (const BenchTable& table : ReadTables()) {
      rows.push_back(ServerLeanReadFigure(server_.Host(), server_.Port(), table, sizes_.readPlan, points_));
      rows.push_back(ServerReadFigure(Connector(), table, sizes_.readPlan));
    }
    return rows;
  }

  std::vector<ReportRow> InsertFigures() {
    Progress("durable inserts");
    const ConnectionStringFor connect = Connector();
    std::vector<ReportRow> rows;
    const BenchTable inserts = MakeBenchTable(server_.DataDirectory(), u"BenchInserts", 0);
    CreateDatabaseAndTable(master_, inserts);
    std::vector<InsertThroughput> throughputs;
    for (int clients : sizes_.clientCounts) {
      throughputs.push_back(InsertThroughputFigure(connect, inserts, server_.DataDirectory(), clients,
                                                   std::max(1, sizes_.insertsPerRun / clients)));
      rows.push_back(throughputs.back().row);
    }
    rows.push_back(InsertScalingFigure(throughputs.front(), throughputs.back(), sizes_.clientCounts.back()));
    return rows;
  }

  // On two processors, as the program starts anywhere but a machine with one;
  // then on one, for reference.
  std::vector<ReportRow> StartupFigures() const {
    Progress("start-up");
    const std::string window = (bin_ / "quillmoor-bench-startup-window").string();
    const std::string bare = (bin_ / "quillmoor-bench-startup-bare").string();
    return {StartupFigure("start-up to first paint and exit 0, vs bare 462x603 Qt window", window, bare,
                          sizes_.startupPlan, 2, 1.3),
            // No goal: how much of the start-up any window showing those texts pays.
            StartupFigure("start-up, vs bare window showing the two design texts", window,
                          (bin_ / "quillmoor-bench-startup-bare-texts").string(), sizes_.startupPlan, 2, std::nullopt),
            StartupFigure("start-up on one processor, vs bare 462x603 Qt window", window, bare, sizes_.startupPlan, 1,
                          std::nullopt)};
  }

  const Options& options_;
  const Sizes sizes_;
  const std::filesystem::path bin_ = ProgramFolder();
  test::TestServer server_;
  OdbcClient master_{Connect(u"master")};
  std::vector<BenchTable> readTables_;
  std::vector<PlotPoint> points_;
};

int Run(const Options& options) {
  BenchRun run(options, SizesFor(options.smoke));
  std::cout << FormatTable(run.Figures()) << std::flush;
  if (!options.plot.empty()) {
    WritePlot(run.Points(), "Reading MyTable: the window's Get DataSet, bare ODBC clients, SQLite", options.plot);
    Progress("plot written to " + options.plot.string());
  }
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
