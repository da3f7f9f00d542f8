// The indexes of a table besides its primary key (UNIQUE constraints and
// CREATE INDEX): how qm_indexes records them and how they are built as
// SQLite indexes that tell keys apart as SQL Server's do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/common/Errors.h"
#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

// Creates qm_indexes in a file that has none yet.
void InitialiseIndexes(SqliteConnection& db);

// The table's indexes, in the order they were made (table.id and its columns loaded).
std::vector<IndexDef> LoadIndexes(SqliteConnection& db, const TableDef& table);

// Whether a UNIQUE or DEFAULT constraint, a primary key or a table of the database already has the name.
bool ObjectNameTaken(SqliteConnection& db, std::u16string_view name);

// Records the index and builds it over the rows stored; the caller holds a
// write transaction. ConstraintViolation when a unique index's rows already
// hold a key twice.
void AddIndex(SqliteConnection& db, const TableDef& table, IndexDef& index);

// Drops the index and its record (ALTER TABLE DROP CONSTRAINT of a UNIQUE
// constraint); the caller holds a write transaction.
void RemoveIndex(SqliteConnection& db, const IndexDef& index);

// The index a refused write broke, from SQLite's report; nullptr when it was the primary key.
const IndexDef* BrokenIndex(const TableDef& table, const ConstraintViolation& violation);

// One key the stored rows hold more than once under the index's rules, as
// its values joined by ", " (what 1505 shows).
std::u16string StoredDuplicate(SqliteConnection& db, const TableDef& table, const IndexDef& index);

// The values of an index's key in a row, as 2627 and 2601 show them: 1, <NULL> or a, b.
std::u16string KeyValuesText(const IndexDef& index, const std::vector<Value>& row);

// The message of a row refused by one of the table's keys: 2627 names the
// primary key or UNIQUE constraint, 2601 the unique index, with the key's
// values when the row is at hand (an UPDATE's is not).
SqlError KeyViolation(const TableDef& table, const ConstraintViolation& violation, const std::vector<Value>* row);

}  // namespace quillmoor::server
