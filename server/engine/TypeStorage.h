// Values as SQLite keeps them, by the storage class of their type's row.
#pragma once

#include <vector>

#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

// The SQLite column type of a stored column of the type.
const char* StoredDeclaration(SqlType type);
// Binds a value as SQLite keeps it; NULL for monostate.
void BindStored(SqliteStatement& statement, int index, const Value& value);
// Reads a stored value of the type. Called once per column of every row
// read: it reuses the string the slot already holds, so a streamed row set
// allocates only when a text grows.
void ReadStored(sqlite3_stmt* statement, int column, SqlType type, Value& out);

// Reads chosen columns of each row of a result into the slots of a row, the
// storage class of each looked up once for the whole result rather than per
// cell: a streamed row set reads hundreds of thousands of cells.
class StoredRowReader {
 public:
  // Every column of a table, read from the result's columns from
  // firstResultColumn on into the row's slots in the table's order.
  static StoredRowReader OfColumns(const std::vector<ColumnDef>& columns, int firstResultColumn);

  // The result's column (from 0) of the type goes into row[slot].
  void Add(int resultColumn, SqlType type, size_t slot);
  // Reads the statement's current row; row must have room for every slot.
  void Read(sqlite3_stmt* statement, std::vector<Value>& row) const;

 private:
  struct Cell {
    int resultColumn;
    Storage storage;
    size_t slot;
  };
  std::vector<Cell> cells_;
};

// Registers qm_number(x): a stored exact number (DECIMAL, MONEY) as a REAL,
// any other value unchanged, so that SQLite can compare numeric columns of
// different storage or scale with each other.
void RegisterNumberFunction(sqlite3* db);

}  // namespace quillmoor::server
