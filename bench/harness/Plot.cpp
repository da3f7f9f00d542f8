#include "bench/harness/Plot.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/harness/ChildProcess.h"

namespace quillmoor::bench {

namespace {

// gnuplot's string quoting: single quotes, a quote doubled.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> SeriesInOrder(const std::vector<PlotPoint>& points) {
  std::vector<std::string> series;
  for (const PlotPoint& p : points)
    if (std::find(series.begin(), series.end(), p.series) == series.end()) series.push_back(p.series);
  return series;
}

// One data block per series (rows, milliseconds), then the plot command.
std::string Script(const std::vector<PlotPoint>& points, const std::string& title, const std::filesystem::path& svg) {
  std::ostringstream script;
  script << "set terminal svg size 720,480 dynamic font 'DejaVu Sans,12' background '#ffffff'\n"
         << "set output " << Quoted(svg.string()) << "\n"
         << "set title " << Quoted(title) << "\n"
         << "set logscale xy\nset autoscale xfix\nset grid\nset key top left\n"
         << "set xlabel 'rows'\nset ylabel 'milliseconds'\nset format x '%.0s%c'\n";
  const std::vector<std::string> series = SeriesInOrder(points);
  for (size_t s = 0; s < series.size(); ++s) {
    script << "$s" << s << " << EOD\n";
    for (const PlotPoint& p : points)
      if (p.series == series[s]) script << p.rows << ' ' << p.seconds * 1e3 << '\n';
    script << "EOD\n";
  }
  script << "plot ";
  for (size_t s = 0; s < series.size(); ++s)
    script << (s ? ", " : "") << "$s" << s << " using 1:2 with linespoints lw 2 title " << Quoted(series[s]);
  script << '\n';
  return script.str();
}

}  // namespace

std::string SerializePoint(const PlotPoint& point) {
  std::ostringstream line;
  line.precision(9);
  line << "point\t" << point.series << '\t' << point.rows << '\t' << point.seconds;
  return line.str();
}

std::optional<PlotPoint> ParsePoint(std::string_view line) {
  constexpr std::string_view kPrefix = "point\t";
  if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::istringstream fields{std::string(line.substr(kPrefix.size()))};
  PlotPoint point;
  if (!std::getline(fields, point.series, '\t') || !(fields >> point.rows >> point.seconds)) return std::nullopt;
  return point;
}

void WritePlot(const std::vector<PlotPoint>& points, const std::string& title, const std::filesystem::path& svg) {
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("quillmoor-plot-" + std::to_string(getpid()) + ".gp");
  {
    std::ofstream out(script);
    out << Script(points, title, svg);
    if (!out) throw std::runtime_error("cannot write " + script.string());
  }
  const ChildResult result = RunChild({"/usr/bin/gnuplot", script.string()});
  std::filesystem::remove(script);
  if (result.exitCode != 0) throw std::runtime_error("gnuplot ended with exit code " + std::to_string(result.exitCode));
}

}  // namespace quillmoor::bench
