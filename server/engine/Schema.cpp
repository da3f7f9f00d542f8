#include "server/engine/Schema.h"

#include <algorithm>
#include <cstring>

#include "server/engine/Convert.h"
#include "server/common/DateTime.h"
#include "server/common/Errors.h"
#include "server/engine/Defaults.h"
#include "server/engine/Indexes.h"
#include "server/engine/TableCache.h"
#include "server/common/Text.h"
#include "server/engine/TypeStorage.h"

namespace quillmoor::server {

int TableDef::Find(std::u16string_view column) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (EqualsIgnoreCase(columns[i].name, column)) return static_cast<int>(i);
  return -1;
}

int TableDef::IdentityColumn() const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].identity) return static_cast<int>(i);
  return -1;
}

void BindUtf16(SqliteStatement& statement, int index, std::u16string_view text) {
  statement.BindBlob(index, text.data(), text.size() * sizeof(char16_t));
}

std::u16string ColumnUtf16(sqlite3_stmt* statement, int column) {
  const void* data = sqlite3_column_blob(statement, column);
  size_t bytes = static_cast<size_t>(sqlite3_column_bytes(statement, column));
  std::u16string text(bytes / sizeof(char16_t), u'\0');
  if (bytes) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
  return text;
}

void InitialiseSchema(SqliteConnection& db) {
  db.Execute(
      "CREATE TABLE IF NOT EXISTS qm_tables("
      " id INTEGER PRIMARY KEY, name BLOB NOT NULL, name_key BLOB NOT NULL UNIQUE,"
      " primary_key_name BLOB, identity_last INTEGER);"
      "CREATE TABLE IF NOT EXISTS qm_columns("
      " table_id INTEGER NOT NULL, ordinal INTEGER NOT NULL, name BLOB NOT NULL, type INTEGER NOT NULL,"
      " length INTEGER NOT NULL, scale INTEGER NOT NULL, nullable INTEGER NOT NULL, is_identity INTEGER NOT NULL,"
      " seed INTEGER NOT NULL, increment INTEGER NOT NULL, key_ordinal INTEGER NOT NULL, collation BLOB,"
      " PRIMARY KEY(table_id, ordinal));"
      "CREATE TABLE IF NOT EXISTS qm_properties(key TEXT PRIMARY KEY, value TEXT);");
  InitialiseIndexes(db);
  InitialiseDefaults(db);
  InitialiseSchemaGeneration(db);
}

namespace {

std::u16string NameKey(std::u16string_view name) { return FoldCase(name); }

// A new table's id: one past both the largest in use and the largest ever dropped.
constexpr std::string_view kNextTableId =
    "(SELECT max(coalesce((SELECT max(id) FROM qm_tables), 0),"
    " coalesce((SELECT CAST(value AS INTEGER) FROM qm_properties WHERE key = 'dropped_table_id'), 0)) + 1)";

}  // namespace

std::optional<TableDef> LoadTable(SqliteConnection& db, std::u16string_view name) {
  TableDef table;
  {
    SqliteStatement find =
        db.Prepare("SELECT id, name, primary_key_name FROM qm_tables WHERE name_key = ?1");
    BindUtf16(find, 1, NameKey(name));
    if (!find.Step()) return std::nullopt;
    table.id = sqlite3_column_int64(find.handle(), 0);
    table.name = ColumnUtf16(find.handle(), 1);
    table.primaryKeyName = ColumnUtf16(find.handle(), 2);
  }
  table.physical = "t" + std::to_string(table.id);
  SqliteStatement columns = db.Prepare(
      "SELECT ordinal, name, type, length, scale, nullable, is_identity, seed, increment, key_ordinal, collation"
      " FROM qm_columns WHERE table_id = ?1 ORDER BY ordinal");
  columns.BindInt(1, table.id);
  while (columns.Step()) {
    sqlite3_stmt* s = columns.handle();
    ColumnDef c;
    c.physical = "c" + std::to_string(sqlite3_column_int64(s, 0));
    c.name = ColumnUtf16(s, 1);
    c.type.type = static_cast<SqlType>(sqlite3_column_int(s, 2));
    c.type.length = sqlite3_column_int(s, 3);
    c.type.scale = static_cast<uint8_t>(sqlite3_column_int(s, 4));
    c.nullable = sqlite3_column_int(s, 5) != 0;
    c.identity = sqlite3_column_int(s, 6) != 0;
    c.seed = sqlite3_column_int64(s, 7);
    c.increment = sqlite3_column_int64(s, 8);
    c.keyOrdinal = sqlite3_column_int(s, 9);
    c.collation = FindCollation(ColumnUtf16(s, 10)).value_or(ServerCollation());
    table.columns.push_back(std::move(c));
  }
  table.indexes = LoadIndexes(db, table);
  LoadDefaults(db, table);
  return table;
}

void RecordCreationTime(SqliteConnection& db) {
  SqliteStatement put = db.Prepare("INSERT OR IGNORE INTO qm_properties(key, value) VALUES ('created', ?1)");
  put.BindText(1, std::to_string(TotalTicks(LocalNow())));
  put.Step();
}

std::optional<Timestamp> CreationTime(SqliteConnection& db) {
  SqliteStatement get = db.Prepare("SELECT CAST(value AS INTEGER) FROM qm_properties WHERE key = 'created'");
  if (!get.Step()) return std::nullopt;
  return FromTotalTicks(sqlite3_column_int64(get.handle(), 0));
}

std::vector<TableDef> LoadTables(SqliteConnection& db) {
  std::vector<std::u16string> names;
  {
    SqliteStatement list = db.Prepare("SELECT name FROM qm_tables ORDER BY id");
    while (list.Step()) names.push_back(ColumnUtf16(list.handle(), 0));
  }
  std::vector<TableDef> tables;
  for (const std::u16string& name : names)
    if (std::optional<TableDef> table = LoadTable(db, name)) tables.push_back(std::move(*table));
  return tables;
}

namespace {

std::vector<const ColumnDef*> KeyColumns(const TableDef& table) {
  std::vector<const ColumnDef*> key;
  for (const ColumnDef& c : table.columns)
    if (c.keyOrdinal) key.push_back(&c);
  std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->keyOrdinal < b->keyOrdinal; });
  return key;
}

bool HasTextKey(const TableDef& table) {
  for (const ColumnDef& c : table.columns)
    if (c.keyOrdinal && IsText(c.type.type)) return true;
  return false;
}

// The SQLite declaration of the table. A lone integer key becomes the
// rowid, so rows are kept (and read back) in key order as SQL Server's
// clustered primary key keeps them; a key with text in it is the unique
// index of KeyIndexDefinition instead.
// The column's row in qm_columns.
void RecordColumn(SqliteConnection& db, int64_t tableId, int64_t ordinal, const ColumnDef& c) {
  SqliteStatement insert = db.Prepare(
      "INSERT INTO qm_columns(table_id, ordinal, name, type, length, scale, nullable, is_identity, seed,"
      " increment, key_ordinal, collation) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  insert.BindInt(1, tableId);
  insert.BindInt(2, ordinal);
  BindUtf16(insert, 3, c.name);
  insert.BindInt(4, static_cast<int64_t>(c.type.type));
  insert.BindInt(5, c.type.length);
  insert.BindInt(6, c.type.scale);
  insert.BindInt(7, c.nullable);
  insert.BindInt(8, c.identity);
  insert.BindInt(9, c.seed);
  insert.BindInt(10, c.increment);
  insert.BindInt(11, c.keyOrdinal);
  if (IsText(c.type.type)) BindUtf16(insert, 12, c.collation.name);
  else insert.BindNull(12);
  insert.Step();
}

std::string PhysicalDefinition(const TableDef& table) {
  std::vector<const ColumnDef*> key = KeyColumns(table);
  bool rowidKey = key.size() == 1 && FactsOf(key[0]->type.type).identityCapable;
  std::string sql = "CREATE TABLE " + table.physical + "(";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDef& c = table.columns[i];
    if (i) sql += ", ";
    sql += c.physical;
    sql += StoredDeclaration(c.type.type);
    if (rowidKey && key[0] == &c) sql += " PRIMARY KEY";
  }
  if (!key.empty() && !rowidKey && !HasTextKey(table)) {
    sql += ", PRIMARY KEY(";
    for (size_t i = 0; i < key.size(); ++i) {
      if (i) sql += ", ";
      sql += key[i]->physical;
    }
    sql += ")";
  }
  sql += ")";
  return sql;
}

// A key with text in it is unique under its columns' collations: N'B' and
// N'b ' are one key under a case-insensitive collation.
std::string KeyIndexDefinition(const TableDef& table) {
  std::string sql = "CREATE UNIQUE INDEX qm_key_" + table.physical + " ON " + table.physical + "(";
  std::vector<const ColumnDef*> key = KeyColumns(table);
  for (size_t i = 0; i < key.size(); ++i) {
    if (i) sql += ", ";
    sql += IsText(key[i]->type.type) ? CollatedOperand(key[i]->physical, key[i]->collation.rule) : key[i]->physical;
  }
  return sql + ")";
}

}  // namespace

bool CreateTable(SqliteConnection& db, TableDef& table) {
  {
    SqliteStatement exists = db.Prepare("SELECT 1 FROM qm_tables WHERE name_key = ?1");
    BindUtf16(exists, 1, NameKey(table.name));
    if (exists.Step()) return false;
  }
  {
    SqliteStatement insert =
        db.Prepare("INSERT INTO qm_tables(id, name, name_key, primary_key_name) VALUES (" + std::string(kNextTableId) +
                   ", ?1, ?2, ?3)");
    BindUtf16(insert, 1, table.name);
    BindUtf16(insert, 2, NameKey(table.name));
    if (table.primaryKeyName.empty()) insert.BindNull(3);
    else BindUtf16(insert, 3, table.primaryKeyName);
    insert.Step();
  }
  table.id = sqlite3_last_insert_rowid(db.handle());
  table.physical = "t" + std::to_string(table.id);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    ColumnDef& c = table.columns[i];
    c.physical = "c" + std::to_string(i + 1);
    RecordColumn(db, table.id, static_cast<int64_t>(i + 1), c);
  }
  db.Execute(PhysicalDefinition(table).c_str());
  if (HasTextKey(table)) db.Execute(KeyIndexDefinition(table).c_str());
  return true;
}

void AddColumn(SqliteConnection& db, TableDef& table, ColumnDef column) {
  int64_t ordinal = static_cast<int64_t>(table.columns.size()) + 1;
  column.physical = "c" + std::to_string(ordinal);
  RecordColumn(db, table.id, ordinal, column);
  db.Execute(("ALTER TABLE " + table.physical + " ADD COLUMN " + column.physical + StoredDeclaration(column.type.type)).c_str());
  table.columns.push_back(std::move(column));
}

void DropTable(SqliteConnection& db, const TableDef& table) {
  {
    SqliteStatement columns = db.Prepare("DELETE FROM qm_columns WHERE table_id = ?1");
    columns.BindInt(1, table.id);
    columns.Step();
  }
  DropDefaults(db, table.id);
  {
    SqliteStatement indexes = db.Prepare("DELETE FROM qm_indexes WHERE table_id = ?1");
    indexes.BindInt(1, table.id);
    indexes.Step();
  }
  {
    SqliteStatement row = db.Prepare("DELETE FROM qm_tables WHERE id = ?1");
    row.BindInt(1, table.id);
    row.Step();
  }
  {
    SqliteStatement mark = db.Prepare(
        "INSERT INTO qm_properties(key, value) VALUES ('dropped_table_id', ?1) ON CONFLICT(key) DO UPDATE SET"
        " value = max(CAST(value AS INTEGER), CAST(excluded.value AS INTEGER))");
    mark.BindInt(1, table.id);
    mark.Step();
  }
  // The key index and the table's other indexes go with it.
  db.Execute(("DROP TABLE " + table.physical).c_str());
}

Collation DatabaseCollation(SqliteConnection& db) {
  SqliteStatement get = db.Prepare("SELECT value FROM qm_properties WHERE key = 'collation'");
  if (!get.Step()) return ServerCollation();
  const unsigned char* name = sqlite3_column_text(get.handle(), 0);
  return FindCollation(Widen(name ? reinterpret_cast<const char*>(name) : "")).value_or(ServerCollation());
}

void RecordDatabaseCollation(SqliteConnection& db, const Collation& collation) {
  SqliteStatement put = db.Prepare("INSERT OR REPLACE INTO qm_properties(key, value) VALUES ('collation', ?1)");
  put.BindText(1, ToUtf8(collation.name).value_or(""));
  put.Step();
}

namespace {

bool HasCollationColumn(SqliteConnection& db) {
  SqliteStatement find = db.Prepare("SELECT 1 FROM pragma_table_info('qm_columns') WHERE name = 'collation'");
  return find.Step();
}

}  // namespace

std::vector<std::u16string> UpgradeSchema(SqliteConnection& db) {
  std::vector<std::u16string> duplicates;
  InitialiseIndexes(db);
  InitialiseDefaults(db);
  InitialiseSchemaGeneration(db);
  if (HasCollationColumn(db)) return duplicates;
  db.Execute("BEGIN IMMEDIATE");
  try {
    db.Execute("ALTER TABLE qm_columns ADD COLUMN collation BLOB");
    {
      SqliteStatement text = db.Prepare("UPDATE qm_columns SET collation = ?1 WHERE type IN (?2, ?3, ?4)");
      BindUtf16(text, 1, ServerCollation().name);
      text.BindInt(2, static_cast<int64_t>(SqlType::NVarChar));
      text.BindInt(3, static_cast<int64_t>(SqlType::NChar));
      text.BindInt(4, static_cast<int64_t>(SqlType::VarChar));
      text.Step();
    }
    std::vector<std::u16string> names;
    {
      SqliteStatement list = db.Prepare("SELECT name FROM qm_tables ORDER BY id");
      while (list.Step()) names.push_back(ColumnUtf16(list.handle(), 0));
    }
    for (const std::u16string& name : names) {
      std::optional<TableDef> table = LoadTable(db, name);
      if (!table || !HasTextKey(*table)) continue;
      try {
        db.Execute(KeyIndexDefinition(*table).c_str());
      } catch (const ConstraintViolation&) {
        duplicates.push_back(name);
      }
    }
    db.Execute("COMMIT");
  } catch (...) {
    db.Execute("ROLLBACK");
    throw;
  }
  return duplicates;
}

int64_t TakeIdentity(SqliteConnection& db, const TableDef& table) {
  const ColumnDef& column = table.columns[static_cast<size_t>(table.IdentityColumn())];
  int64_t next = column.seed;
  {
    SqliteStatement last = db.Prepare("SELECT identity_last FROM qm_tables WHERE id = ?1");
    last.BindInt(1, table.id);
    if (last.Step() && sqlite3_column_type(last.handle(), 0) != SQLITE_NULL) {
      int64_t previous = sqlite3_column_int64(last.handle(), 0);
      if (__builtin_add_overflow(previous, column.increment, &next)) throw SqlError(Msg::IdentityOverflow, u"bigint");
    }
  }
  const TypeFacts& facts = FactsOf(column.type.type);
  if (next > facts.maximum || next < facts.minimum) throw SqlError(Msg::IdentityOverflow, facts.name);
  SqliteStatement update = db.Prepare("UPDATE qm_tables SET identity_last = ?1 WHERE id = ?2");
  update.BindInt(1, next);
  update.BindInt(2, table.id);
  update.Step();
  return next;
}

void ResetIdentity(SqliteConnection& db, const TableDef& table) {
  SqliteStatement update = db.Prepare("UPDATE qm_tables SET identity_last = NULL WHERE id = ?1");
  update.BindInt(1, table.id);
  update.Step();
}

void KeepIdentityGaps(SqliteConnection& db, const IdentityMarks& taken, bool inTransaction) {
  if (taken.empty()) return;
  if (!inTransaction) db.Execute("BEGIN IMMEDIATE");
  for (const auto& [tableId, last] : taken) {
    SqliteStatement update = db.Prepare("UPDATE qm_tables SET identity_last = ?1 WHERE id = ?2");
    update.BindInt(1, last);
    update.BindInt(2, tableId);
    update.Step();
  }
  if (!inTransaction) db.Execute("COMMIT");
}

}  // namespace quillmoor::server
