// The figures measured through the window: Get DataSet against the bare ODBC
// read of the same batch, the window's memory per row, and Add Record against
// the bare parameterized insert.
#pragma once

#include <string>
#include <vector>

#include "bench/harness/Measure.h"
#include "bench/harness/Report.h"

namespace quillmoor::bench {

struct ServerAddress {
  std::string host;
  int port = 0;
};

// Get DataSet on MyTable of each read database (ReadDatabaseName), paired
// with the bare client's read; the last size carries the ratio goal, and the
// growth from the second last to the last size its own.
std::vector<ReportRow> GetDataSetFigures(const ServerAddress& server, const std::vector<int64_t>& sizes,
                                         const Plan& plan);

// Resident memory the window gains from Get DataSet on the large table over
// Get DataSet on the small one, per row.
ReportRow MemoryPerRowFigure(const ServerAddress& server, int64_t smallRows, int64_t largeRows);

// Median latency of Add Record clicks against bare inserts of the same row.
ReportRow AddRecordFigure(const ServerAddress& server, int clicks);

}  // namespace quillmoor::bench
