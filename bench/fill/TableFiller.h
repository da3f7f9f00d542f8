// Creates the benchmark databases with the window's own statements and fills
// their MyTable quickly: one prepared insert, many rows per transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/odbc/OdbcClient.h"

namespace quillmoor::bench {

// The window's design names for the table and its two text columns.
inline constexpr char16_t kTableName[] = u"MyTable";
inline constexpr char16_t kFirstColumn[] = u"FirstName";
inline constexpr char16_t kSecondColumn[] = u"LastName";

struct BenchTable {
  std::u16string database;     // e.g. u"Bench100000"
  std::filesystem::path file;  // its data file
  int64_t rows = 0;
};

// The database of the Add Record figure.
inline constexpr char16_t kAddRecordDatabase[] = u"BenchAddRecord";

// The database whose MyTable the read figures fill with rows rows.
std::u16string ReadDatabaseName(int64_t rows);

// The database named name, with its data file in directory.
BenchTable MakeBenchTable(const std::filesystem::path& directory, const std::u16string& name, int64_t rows);

// CREATE DATABASE and CREATE TABLE as the window's buttons send them.
void CreateDatabaseAndTable(OdbcClient& client, const BenchTable& table);

// Appends rows design rows to MyTable, timed from firstIndex on.
void FillTable(OdbcClient& client, const BenchTable& table, int64_t rows, int64_t firstIndex = 0);

// The insert of the design columns with three positional markers.
std::u16string InsertStatement();

}  // namespace quillmoor::bench
