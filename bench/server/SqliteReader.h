// The baseline of the server's read figure: SQLite itself reading the rows of
// a table straight from the database's data file, in a C++ process like the
// bare ODBC client, every value turned into UTF-16 text as that client gets
// it.
//
// The server keeps a table in a SQLite table t<id> with columns c<ordinal>;
// qm_tables maps the name as created (a UTF-16 BLOB) to the id, and
// qm_columns gives each column's declared type. Texts are stored as UTF-16
// BLOBs, integers as integers, date-times as 100-ns ticks since 0001-01-01.
#pragma once

#include <filesystem>
#include <string>

#include "bench/odbc/OdbcClient.h"
#include "bench/server/CellText.h"

namespace quillmoor::bench {

// Reads every column of every row of the table named table (as created) in
// file, opened read-only, each value into its text (CellText.h); keeps the
// cells in keep when given. Throws std::runtime_error with SQLite's message.
ReadTotals ReadWithSqlite(const std::filesystem::path& file, std::u16string_view table, Cells* keep = nullptr);

}  // namespace quillmoor::bench
