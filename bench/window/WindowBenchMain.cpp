// quillmoor-bench-window: the figures measured through the program's window,
// run by quillmoor-bench in a process of their own on the offscreen platform.
// Prints its table rows on standard output.
//
//   quillmoor-bench-window --host H --port P --read 1000,10000,100000 [--runs N]
//   quillmoor-bench-window --host H --port P --memory SMALL --memory LARGE
//   quillmoor-bench-window --host H --port P --add-record CLICKS
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Program.h"
#include "bench/harness/Report.h"
#include "bench/window/WindowFigures.h"

namespace quillmoor::bench {
namespace {

std::vector<int64_t> ParseSizes(const std::string& text) {
  std::vector<int64_t> sizes;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    sizes.push_back(std::stoll(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return sizes;
}

int Run(const std::vector<std::string>& args) {
  ServerAddress server;
  std::vector<int64_t> readSizes;
  std::vector<int64_t> memorySizes;
  int addRecordClicks = 0;
  Plan plan{1, 5};
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    if (name == "--host") server.host = value;
    else if (name == "--port") server.port = std::stoi(value);
    else if (name == "--read") readSizes = ParseSizes(value);
    else if (name == "--runs") plan.runs = std::stoi(value);
    else if (name == "--memory") memorySizes.push_back(std::stoll(value));
    else if (name == "--add-record") addRecordClicks = std::stoi(value);
    else throw std::invalid_argument("unknown option " + name);
  }
  if (server.host.empty() || server.port == 0 || args.size() % 2 != 0)
    throw std::invalid_argument("usage: quillmoor-bench-window --host H --port P (--read SIZES | --memory S --memory L | --add-record N)");

  std::vector<ReportRow> rows;
  std::vector<PlotPoint> points;
  if (!readSizes.empty()) rows = GetDataSetFigures(server, readSizes, plan, points);
  if (memorySizes.size() == 2) rows.push_back(MemoryPerRowFigure(server, memorySizes[0], memorySizes[1]));
  if (addRecordClicks > 0) rows.push_back(AddRecordFigure(server, addRecordClicks));
  for (const ReportRow& row : rows) std::cout << SerializeRow(row) << '\n';
  for (const PlotPoint& point : points) std::cout << SerializePoint(point) << '\n';
  std::cout << std::flush;
  return 0;
}

}  // namespace
}  // namespace quillmoor::bench

int main(int argc, char** argv) {
  // Started as the program starts, so that its window looks and lays out the same.
  const bool styleAsked = quillmoor::app::AsksForStyle(argc, argv);
  quillmoor::app::Application application(argc, argv);
  quillmoor::app::UseDesignLook(styleAsked);
  try {
    return quillmoor::bench::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "quillmoor-bench-window: " << e.what() << std::endl;
    return 1;
  }
}
