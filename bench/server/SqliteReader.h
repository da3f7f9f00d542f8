// The baseline of the server's read figure: SQLite itself reading the rows of
// a table straight from the database's data file, every value as UTF-16 text,
// in a C++ process like the bare ODBC client.
#pragma once

#include <filesystem>
#include <string>

#include "bench/odbc/OdbcClient.h"

namespace quillmoor::bench {

// Reads every column of every row of table in file (opened read-only).
// Throws std::runtime_error with SQLite's message on failure.
ReadTotals ReadWithSqlite(const std::filesystem::path& file, const std::string& table);

}  // namespace quillmoor::bench
