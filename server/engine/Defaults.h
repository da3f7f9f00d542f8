// The DEFAULT constraints of a table's columns: how qm_defaults records them
// and how SQL Server names the ones a statement leaves unnamed.
#pragma once

#include <string>
#include <string_view>

#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

// Creates qm_defaults in a file that has none yet.
void InitialiseDefaults(SqliteConnection& db);

// Gives the table's columns (loaded, with table.id) their defaults.
void LoadDefaults(SqliteConnection& db, TableDef& table);

// Records the default of table.columns[column] and sets its id; the caller
// holds a write transaction.
void AddDefault(SqliteConnection& db, const TableDef& table, size_t column, DefaultConstraint& constraint);

// Forgets one default (ALTER TABLE DROP CONSTRAINT).
void RemoveDefault(SqliteConnection& db, int64_t id);

// Forgets the defaults of a table that is dropped.
void DropDefaults(SqliteConnection& db, int64_t tableId);

// DF__<table>__<column>__<8 hex digits>, of the first nine and five
// characters, as SQL Server names an unnamed default.
std::u16string GeneratedDefaultName(std::u16string_view table, std::u16string_view column);

}  // namespace quillmoor::server
