#include "server/engine/Defaults.h"

#include "server/common/Text.h"
#include "server/engine/RandomHex.h"

namespace quillmoor::server {

void InitialiseDefaults(SqliteConnection& db) {
  db.Execute(
      "CREATE TABLE IF NOT EXISTS qm_defaults("
      " id INTEGER PRIMARY KEY, table_id INTEGER NOT NULL, ordinal INTEGER NOT NULL, name BLOB NOT NULL,"
      " name_key BLOB NOT NULL, definition BLOB NOT NULL, system_named INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS qm_defaults_table ON qm_defaults(table_id);");
}

void LoadDefaults(SqliteConnection& db, TableDef& table) {
  SqliteStatement list =
      db.Prepare("SELECT id, ordinal, name, definition, system_named FROM qm_defaults WHERE table_id = ?1");
  list.BindInt(1, table.id);
  while (list.Step()) {
    sqlite3_stmt* s = list.handle();
    int64_t ordinal = sqlite3_column_int64(s, 1);
    if (ordinal < 1 || ordinal > static_cast<int64_t>(table.columns.size())) continue;
    DefaultConstraint constraint;
    constraint.id = sqlite3_column_int64(s, 0);
    constraint.name = ColumnUtf16(s, 2);
    constraint.definition = ColumnUtf16(s, 3);
    constraint.systemNamed = sqlite3_column_int(s, 4) != 0;
    table.columns[static_cast<size_t>(ordinal - 1)].defaultValue = std::move(constraint);
  }
}

void AddDefault(SqliteConnection& db, const TableDef& table, size_t column, DefaultConstraint& constraint) {
  SqliteStatement insert = db.Prepare(
      "INSERT INTO qm_defaults(table_id, ordinal, name, name_key, definition, system_named)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  insert.BindInt(1, table.id);
  insert.BindInt(2, static_cast<int64_t>(column + 1));
  BindUtf16(insert, 3, constraint.name);
  BindUtf16(insert, 4, FoldCase(constraint.name));
  BindUtf16(insert, 5, constraint.definition);
  insert.BindInt(6, constraint.systemNamed);
  insert.Step();
  constraint.id = sqlite3_last_insert_rowid(db.handle());
}

void RemoveDefault(SqliteConnection& db, int64_t id) {
  SqliteStatement remove = db.Prepare("DELETE FROM qm_defaults WHERE id = ?1");
  remove.BindInt(1, id);
  remove.Step();
}

void DropDefaults(SqliteConnection& db, int64_t tableId) {
  SqliteStatement remove = db.Prepare("DELETE FROM qm_defaults WHERE table_id = ?1");
  remove.BindInt(1, tableId);
  remove.Step();
}

std::u16string GeneratedDefaultName(std::u16string_view table, std::u16string_view column) {
  return u"DF__" + std::u16string(table.substr(0, 9)) + u"__" + std::u16string(column.substr(0, 5)) + u"__" +
         Widen(RandomHex(8));
}

}  // namespace quillmoor::server
