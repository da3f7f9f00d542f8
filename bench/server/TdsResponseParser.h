// How the lean TDS client reads a response: every token walked as a client
// must (COLMETADATA, every ROW and NBCROW, the DONE that ends each result),
// each value decoded by its column's type into the texts of CellText.h, so
// that its cells are the ones SQLite's own read of the data file makes.
//
// It reads the types a table of the window's design has (INT as INTN,
// NVARCHAR and NCHAR, DATETIME, SMALLDATETIME and DATETIME2) and refuses any
// other, rather than skipping a value it cannot turn into text.
#pragma once

#include <cstdint>
#include <span>

#include "bench/odbc/OdbcClient.h"
#include "bench/server/CellText.h"

namespace quillmoor::bench {

struct ParsedResponse {
  ReadTotals totals;         // the rows of every ROW and NBCROW, the code units of their cells
  int64_t countedRows = -1;  // the last DONE_COUNT's row count; -1 when no DONE counted rows
  uint32_t packetSize = 0;   // the packet size an ENVCHANGE granted; 0 when none did
  bool loginAccepted = false;  // a LOGINACK came
};

// Parses payload, one whole response message of TDS 7.2 or later, keeping the
// cells in keep when given. Throws std::runtime_error on an ERROR token, a
// DONE with DONE_ERROR, a DONE whose count is not the rows of its result, a
// type or token it does not read, a token cut short, or bytes after the final
// DONE.
ParsedResponse ParseResponse(std::span<const uint8_t> payload, Cells* keep = nullptr);

}  // namespace quillmoor::bench
