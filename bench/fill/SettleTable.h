// Puts a freshly filled benchmark database at rest before it is read: every
// page its write-ahead log holds copied into the data file and the log
// truncated, so that the read figures read the data file alone.
//
// Right after a fill most of the table's pages are still frames of the -wal
// file, and a read then looks up every page in the log's index and reads it
// from the log: SQLite's own read of 100,000 rows took about twice as long
// in that state as from the data file, and whether the server's own
// checkpoints had caught up before a figure ran decided which, so the
// baseline of the read figures scattered between two modes.
#pragma once

#include <filesystem>

namespace quillmoor::bench {

// Checkpoints the log of the SQLite database file into it and truncates the
// log (SQLite's TRUNCATE checkpoint), through a connection of its own; the
// server's connections to it must be idle. Retries a few times while they
// hold the log, then throws std::runtime_error saying how much was left.
void SettleTable(const std::filesystem::path& file);

}  // namespace quillmoor::bench
