// The figures measured through the window: Get DataSet against the bare ODBC
// read of the same batch, the window's memory per row, and Add Record against
// the bare parameterized insert.
#pragma once

#include <string>
#include <vector>

#include "bench/harness/Measure.h"
#include "bench/harness/Plot.h"
#include "bench/harness/Report.h"

namespace quillmoor::bench {

struct ServerAddress {
  std::string host;
  int port = 0;
};

// Get DataSet on MyTable of each read database (ReadDatabaseName), against
// the bare client's per-cell read and its block read of the same batch, taken
// in turn; the growth from the second last to the last size has a goal of
// its own. Adds the medians to points.
std::vector<ReportRow> GetDataSetFigures(const ServerAddress& server, const std::vector<int64_t>& sizes,
                                         const Plan& plan, std::vector<PlotPoint>& points);

// Resident memory the window gains from Get DataSet on the large table over
// Get DataSet on the small one, per row.
ReportRow MemoryPerRowFigure(const ServerAddress& server, int64_t smallRows, int64_t largeRows);

// Median latency of Add Record clicks against bare inserts of the same row.
ReportRow AddRecordFigure(const ServerAddress& server, int clicks);

}  // namespace quillmoor::bench
