// The table definitions one connection has read, kept until the database's
// metadata changes.
//
// Every statement on a table looks its definition up (the batch check and
// the statement itself, each time): four queries of the metadata tables.
// A database file counts every change to them in its schema generation,
// which triggers on qm_tables (but for the identity counter), qm_columns,
// qm_indexes and qm_defaults raise in the same transaction as the change; a
// kept definition is used while the generation it was read under is the
// file's, whichever session made the change.
//
// Invariants:
// - The generation is read before the definition, so a definition is never
//   newer-tagged than what it describes; at worst it is read again.
// - Nothing read inside a transaction is kept: a rolled-back change takes
//   its generation back, and the same number may later stand for another
//   change. Committed generations only grow, so a kept entry's tag names
//   one committed state.
// - A file without a generation (written before it had one and not yet
//   brought up to date) keeps nothing.
// - Outside a transaction, a name kept is answered without reading the file
//   while the file's write gate gives the definitions epoch under which the
//   generation was last read (WriteGate.h: it changes after every writer
//   that may have changed a definition, not after those that wrote rows
//   alone). The epoch is taken before the generation is read. So a session
//   that runs the same insert again and again reads nothing but the rows'
//   pages, though other connections write the file meanwhile (each of whose
//   commits would make this connection's next read start on an empty page
//   cache).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/engine/Schema.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

// Adds the schema generation and the triggers that raise it to a database
// file that has not got them; the metadata tables exist already.
void InitialiseSchemaGeneration(SqliteConnection& db);

class TableCache {
 public:
  // The table of that name (compared without regard to case), as LoadTable
  // reads it; definitionsEpoch is the file's gate's, read by the caller just now.
  std::optional<TableDef> Find(SqliteConnection& db, std::u16string_view name, uint64_t definitionsEpoch);

 private:
  std::optional<int64_t> generation_;  // the one every kept entry was read under
  uint64_t checkedAt_ = 0;  // the definitions epoch when generation_ was last read outside a transaction
  std::map<std::u16string, std::optional<TableDef>> tables_;  // by folded name; nullopt: no such table
};

}  // namespace quillmoor::server
