#include "bench/harness/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace quillmoor::bench {

namespace {

// Width on a terminal: every UTF-8 sequence counts as one column.
size_t DisplayWidth(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    parts.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return parts;
    start = tab + 1;
  }
}

}  // namespace

std::string FormatNumber(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string FormatDuration(double seconds) {
  if (seconds >= 1) return FormatNumber(seconds, 2) + " s";
  if (seconds >= 1e-3) return FormatNumber(seconds * 1e3, seconds >= 0.1 ? 0 : 1) + " ms";
  return FormatNumber(seconds * 1e6, 0) + " us";
}

std::string FormatSamples(const Samples& samples) {
  return FormatDuration(samples.Median()) + " ±" + FormatNumber(samples.Spread() * 100, 1) + "%";
}

std::string Holds(double value, double atMost) { return std::isfinite(value) && value <= atMost ? "yes" : "NO"; }

ReportRow RatioRow(std::string figure, const PairedSamples& pair, double atMost) {
  const double ratio = pair.Ratio();
  return {std::move(figure),     FormatSamples(pair.subject), FormatSamples(pair.baseline),
          FormatNumber(ratio, 2), "<= " + FormatNumber(atMost, 1), Holds(ratio, atMost)};
}

std::string SerializeRow(const ReportRow& row) {
  return "row\t" + row.figure + "\t" + row.value + "\t" + row.baseline + "\t" + row.ratio + "\t" + row.goal + "\t" +
         row.holds;
}

std::optional<ReportRow> ParseRow(std::string_view line) {
  const std::vector<std::string> parts = SplitTabs(line);
  if (parts.size() != 7 || parts[0] != "row") return std::nullopt;
  return ReportRow{parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

std::string FormatTable(const std::vector<ReportRow>& rows) {
  std::vector<std::vector<std::string>> cells{{"figure", "value", "baseline", "ratio", "goal", "holds"}};
  for (const ReportRow& r : rows) cells.push_back({r.figure, r.value, r.baseline, r.ratio, r.goal, r.holds});
  std::vector<size_t> widths(6, 0);
  for (const auto& line : cells)
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(line[i]));
  std::ostringstream out;
  auto writeLine = [&](const std::vector<std::string>& line) {
    out << "|";
    for (size_t i = 0; i < line.size(); ++i) out << ' ' << line[i] << std::string(widths[i] - DisplayWidth(line[i]), ' ') << " |";
    out << '\n';
  };
  writeLine(cells[0]);
  out << "|";
  for (size_t w : widths) out << std::string(w + 2, '-') << "|";
  out << '\n';
  for (size_t i = 1; i < cells.size(); ++i) writeLine(cells[i]);
  return out.str();
}

}  // namespace quillmoor::bench
