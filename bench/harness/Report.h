// The rows of the benchmark table: figure, baseline, ratio, goal, holds.
//
// Each benchmark program prints its rows as tab-separated lines starting with
// "row", so that the driver can collect rows from the programs it starts and
// print one table at the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness/Measure.h"

namespace quillmoor::bench {

struct ReportRow {
  std::string figure;    // what was measured through the program
  std::string value;     // its median and spread, or its amount
  std::string baseline;  // the same for the baseline, or "-"
  std::string ratio;     // value / baseline, or "-"
  std::string goal;      // e.g. "<= 1.5", or "-" where none is set
  std::string holds;     // "yes", "NO", or "-" without a goal
};

// "412 ms ±1.2%": the median duration and its relative spread.
std::string FormatSamples(const Samples& samples);
std::string FormatDuration(double seconds);
std::string FormatNumber(double value, int decimals);

// Whether value meets an upper bound, as the table writes it.
std::string Holds(double value, double atMost);

// A row for a timed figure against its timed baseline, with an upper bound on
// their ratio.
ReportRow RatioRow(std::string figure, const PairedSamples& pair, double atMost);

// The line a benchmark program prints for a row, and its reading back.
std::string SerializeRow(const ReportRow& row);
std::optional<ReportRow> ParseRow(std::string_view line);

// The rows as an aligned text table with a header.
std::string FormatTable(const std::vector<ReportRow>& rows);

}  // namespace quillmoor::bench
