// The server alone: its read of a whole table against SQLite's own read of
// the same file, and its throughput of durable inserts from several clients.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/fill/TableFiller.h"
#include "bench/harness/Measure.h"
#include "bench/harness/Plot.h"
#include "bench/harness/Report.h"

namespace quillmoor::bench {

// Makes a connection string for a database of the server under test.
using ConnectionStringFor = std::function<std::string(const std::u16string& database)>;

// SELECT * FROM MyTable of table through the lean TDS client
// (LeanTdsReader.h), against ReadWithSqlite on its data file; the two must
// have made the same cells of the table, checked before the timed runs. The
// goal is set at 100,000 rows. Adds both medians to points.
ReportRow ServerLeanReadFigure(const std::string& host, int port, const BenchTable& table, const Plan& plan,
                               std::vector<PlotPoint>& points);

// The same read through the bare ODBC client's block reader, against the
// same baseline, with no goal: what a client on FreeTDS sees, whose own
// parsing and text conversion cost about as much as SQLite's whole read.
ReportRow ServerReadFigure(const ConnectionStringFor& connect, const BenchTable& table, const Plan& plan);

// Inserts per second from clients concurrent clients, each on its own
// connection in auto-commit (so each insert is acknowledged once durable),
// into table, insertsPerClient rows each. The baseline is SQLite inserting
// the same rows from as many threads, one durable transaction per row, into a
// scratch file in scratchDirectory.
struct InsertThroughput {
  ReportRow row;
  double rowsPerSecond = 0;  // the server's
};
InsertThroughput InsertThroughputFigure(const ConnectionStringFor& connect, const BenchTable& table,
                                        const std::filesystem::path& scratchDirectory, int clients,
                                        int insertsPerClient);

// The server's rate with many clients against its rate with one.
ReportRow InsertScalingFigure(const InsertThroughput& one, const InsertThroughput& many, int clients);

}  // namespace quillmoor::bench
