// The tables of one database file and their SQL Server column metadata.
//
// Each table lives in a SQLite table named t<id> with columns c<ordinal>, so
// that no user-typed name ever becomes part of SQLite's SQL; the declared
// types, identity, key and the names as created are kept in qm_tables and
// qm_columns inside the same file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/Collation.h"
#include "server/common/Values.h"
#include "server/engine/Sqlite.h"

namespace quillmoor::server {

// A column's DEFAULT constraint: its name and its expression as SQL Server
// keeps the text, "((1))" or "(getdate())".
struct DefaultConstraint {
  int64_t id = 0;  // unique in the database file (qm_defaults)
  std::u16string name;
  std::u16string definition;
  bool systemNamed = false;  // named DF__table__column__hex, not by CONSTRAINT
};

struct ColumnDef {
  std::u16string name;
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
  int64_t seed = 1;
  int64_t increment = 1;
  int keyOrdinal = 0;  // position in the primary key, 0 when not part of it
  Collation collation;  // text columns: the collation their values compare and sort under
  std::string physical;  // c<ordinal>
  std::optional<DefaultConstraint> defaultValue;
};

// An index of a table besides its primary key: a UNIQUE constraint, or one
// made by CREATE [UNIQUE] INDEX.
struct IndexDef {
  enum class Kind : uint8_t { UniqueConstraint = 1, UniqueIndex = 2, Index = 3 };
  int64_t id = 0;  // unique in the database file; the SQLite index is qm_ix_<id>
  std::u16string name;
  Kind kind = Kind::Index;
  std::vector<int> columns;  // positions in TableDef::columns, in key order

  bool Unique() const { return kind != Kind::Index; }
  std::string Physical() const { return "qm_ix_" + std::to_string(id); }
};

struct TableDef {
  int64_t id = 0;
  std::u16string name;
  std::u16string primaryKeyName;  // empty without a primary key
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;  // in the order they were made
  std::string physical;  // t<id>

  // The column of that name (compared without regard to case), or -1.
  int Find(std::u16string_view column) const;
  int IdentityColumn() const;
};

// Creates the metadata tables in a new database file.
void InitialiseSchema(SqliteConnection& db);

// The collation a database was created with (the server's when it names none).
Collation DatabaseCollation(SqliteConnection& db);
void RecordDatabaseCollation(SqliteConnection& db, const Collation& collation);

// Brings a file written by an earlier version up to date: it gets the tables
// of indexes and defaults (empty), its text columns
// get the collation they were compared under (the server's) and its text
// keys a unique index under that collation. Keys that count as duplicates
// under the collation stay as they are, every row kept; the names of their
// tables are returned for the log.
std::vector<std::u16string> UpgradeSchema(SqliteConnection& db);

// The table of that name (compared without regard to case), if it exists.
std::optional<TableDef> LoadTable(SqliteConnection& db, std::u16string_view name);

// Records now as the moment the database file was made (its creation date in
// sys.databases and sp_helpdb), unless one is recorded already.
void RecordCreationTime(SqliteConnection& db);
std::optional<Timestamp> CreationTime(SqliteConnection& db);

// Every table of the database file, in the order they were created.
std::vector<TableDef> LoadTables(SqliteConnection& db);

// Records and creates the table; the caller holds a write transaction.
// Returns false when a table of that name exists already.
bool CreateTable(SqliteConnection& db, TableDef& table);

// Removes the table, its rows, its key index and its metadata; the caller
// holds a write transaction. Its id is never given to another table, so that
// nothing kept under the id (a prepared statement, an identity mark) can meet
// a table it was not made for.
void DropTable(SqliteConnection& db, const TableDef& table);

// Records the column and adds it to the stored table, after the others; its
// rows hold NULL there. The caller holds a write transaction.
void AddColumn(SqliteConnection& db, TableDef& table, ColumnDef column);

// The next identity value of the table, recorded as used; the caller holds
// the write transaction in which the row is inserted, which makes the step
// atomic across sessions.
int64_t TakeIdentity(SqliteConnection& db, const TableDef& table);

// Starts the table's identity over at its seed (TRUNCATE TABLE); the caller
// holds a write transaction.
void ResetIdentity(SqliteConnection& db, const TableDef& table);

// The last identity value a write took from each table: table id -> value.
using IdentityMarks = std::map<int64_t, int64_t>;

// Records identity values handed out by a transaction that was rolled back,
// so that they are not handed out again; the caller holds the database's
// write gate.
void KeepIdentityGaps(SqliteConnection& db, const IdentityMarks& taken, bool inTransaction);

// Binds a UTF-16 text as the BLOB that stores it, and reads one back.
void BindUtf16(SqliteStatement& statement, int index, std::u16string_view text);
std::u16string ColumnUtf16(sqlite3_stmt* statement, int column);

}  // namespace quillmoor::server
