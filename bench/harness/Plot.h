// The growth picture of the read figures: rows against time on log axes, one
// line per reader, drawn by gnuplot as an SVG file.
//
// Benchmark programs print their points as tab-separated lines starting with
// "point", beside their table rows, so that the driver can draw one picture
// of the points of every program it starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::bench {

struct PlotPoint {
  std::string series;  // the line the point belongs to, e.g. "Get DataSet"
  int64_t rows = 0;
  double seconds = 0;  // the median of the runs
};

std::string SerializePoint(const PlotPoint& point);
std::optional<PlotPoint> ParsePoint(std::string_view line);

// Draws the points, a line per series in order of first appearance, into
// svg with /usr/bin/gnuplot. Throws std::runtime_error when gnuplot fails.
void WritePlot(const std::vector<PlotPoint>& points, const std::string& title, const std::filesystem::path& svg);

}  // namespace quillmoor::bench
