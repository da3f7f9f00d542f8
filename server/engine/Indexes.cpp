#include "server/engine/Indexes.h"

#include <cstdlib>

#include "server/engine/Collation.h"
#include "server/engine/Convert.h"
#include "server/engine/Session.h"
#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

void InitialiseIndexes(SqliteConnection& db) {
  db.Execute(
      "CREATE TABLE IF NOT EXISTS qm_indexes("
      " id INTEGER PRIMARY KEY, table_id INTEGER NOT NULL, name BLOB NOT NULL, name_key BLOB NOT NULL,"
      " kind INTEGER NOT NULL, columns TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS qm_indexes_table ON qm_indexes(table_id);");
}

namespace {

// The columns are kept as their ordinals, "1,3".
std::string OrdinalList(const std::vector<int>& columns) {
  std::string list;
  for (int column : columns) list += (list.empty() ? "" : ",") + std::to_string(column + 1);
  return list;
}

std::vector<int> ParseOrdinals(const char* list) {
  std::vector<int> columns;
  for (const char* p = list; p && *p;) {
    char* end = nullptr;
    long ordinal = std::strtol(p, &end, 10);
    if (end == p) break;
    columns.push_back(static_cast<int>(ordinal) - 1);
    p = *end == ',' ? end + 1 : end;
  }
  return columns;
}

// How one key column takes part in an index. A unique index holds NULL as a
// value of its own, (1, empty), so that a second NULL is a duplicate, as
// SQL Server's unique indexes count it; text compares under its collation.
std::string KeyTerms(const ColumnDef& column, bool unique) {
  bool text = IsText(column.type.type);
  if (!unique) return text ? CollatedOperand(column.physical, column.collation.rule) : column.physical;
  std::string present = "(" + column.physical + " IS NULL), ";
  if (text) return present + CollatedOperand("ifnull(" + column.physical + ", X'')", column.collation.rule);
  return present + "ifnull(" + column.physical + ", 0)";
}

std::string KeyTermList(const TableDef& table, const IndexDef& index) {
  std::string terms;
  for (int column : index.columns) {
    if (!terms.empty()) terms += ", ";
    terms += KeyTerms(table.columns[static_cast<size_t>(column)], index.Unique());
  }
  return terms;
}

}  // namespace

std::vector<IndexDef> LoadIndexes(SqliteConnection& db, const TableDef& table) {
  std::vector<IndexDef> indexes;
  SqliteStatement list = db.Prepare("SELECT id, name, kind, columns FROM qm_indexes WHERE table_id = ?1 ORDER BY id");
  list.BindInt(1, table.id);
  while (list.Step()) {
    IndexDef index;
    index.id = sqlite3_column_int64(list.handle(), 0);
    index.name = ColumnUtf16(list.handle(), 1);
    index.kind = static_cast<IndexDef::Kind>(sqlite3_column_int(list.handle(), 2));
    index.columns = ParseOrdinals(reinterpret_cast<const char*>(sqlite3_column_text(list.handle(), 3)));
    indexes.push_back(std::move(index));
  }
  return indexes;
}

bool ObjectNameTaken(SqliteConnection& db, std::u16string_view name) {
  {
    SqliteStatement find = db.Prepare("SELECT 1 FROM qm_tables WHERE name_key = ?1 UNION ALL SELECT 1 FROM qm_indexes"
                                      " WHERE kind = ?2 AND name_key = ?1 UNION ALL SELECT 1 FROM qm_defaults"
                                      " WHERE name_key = ?1");
    BindUtf16(find, 1, FoldCase(name));
    find.BindInt(2, static_cast<int64_t>(IndexDef::Kind::UniqueConstraint));
    if (find.Step()) return true;
  }
  SqliteStatement keys = db.Prepare("SELECT primary_key_name FROM qm_tables WHERE primary_key_name IS NOT NULL");
  while (keys.Step())
    if (EqualsIgnoreCase(ColumnUtf16(keys.handle(), 0), name)) return true;
  return false;
}

void AddIndex(SqliteConnection& db, const TableDef& table, IndexDef& index) {
  {
    SqliteStatement insert =
        db.Prepare("INSERT INTO qm_indexes(table_id, name, name_key, kind, columns) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.BindInt(1, table.id);
    BindUtf16(insert, 2, index.name);
    BindUtf16(insert, 3, FoldCase(index.name));
    insert.BindInt(4, static_cast<int64_t>(index.kind));
    insert.BindText(5, OrdinalList(index.columns));
    insert.Step();
  }
  index.id = sqlite3_last_insert_rowid(db.handle());
  std::string sql = std::string(index.Unique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + index.Physical() +
                    " ON " + table.physical + "(" + KeyTermList(table, index) + ")";
  db.Execute(sql.c_str());
}

void RemoveIndex(SqliteConnection& db, const IndexDef& index) {
  db.Execute(("DROP INDEX " + index.Physical()).c_str());
  SqliteStatement remove = db.Prepare("DELETE FROM qm_indexes WHERE id = ?1");
  remove.BindInt(1, index.id);
  remove.Step();
}

const IndexDef* BrokenIndex(const TableDef& table, const ConstraintViolation& violation) {
  // SQLite names an index over expressions: "UNIQUE constraint failed: index 'qm_ix_7'".
  const std::string& detail = violation.detail;
  size_t at = detail.find("index 'qm_ix_");
  if (at == std::string::npos) return nullptr;
  int64_t id = std::strtoll(detail.c_str() + at + 13, nullptr, 10);
  for (const IndexDef& index : table.indexes)
    if (index.id == id) return &index;
  return nullptr;
}

std::u16string StoredDuplicate(SqliteConnection& db, const TableDef& table, const IndexDef& index) {
  std::string columns;
  for (int column : index.columns)
    columns += (columns.empty() ? "" : ", ") + table.columns[static_cast<size_t>(column)].physical;
  // The first in key order, NULL first, as SQL Server meets it while sorting the rows.
  IndexDef order = index;
  order.kind = IndexDef::Kind::Index;
  SqliteStatement find = db.Prepare("SELECT " + columns + " FROM " + table.physical + " GROUP BY " +
                                    KeyTermList(table, index) + " HAVING count(*) > 1 ORDER BY " +
                                    KeyTermList(table, order) + " LIMIT 1");
  std::vector<Value> row(table.columns.size());
  if (find.Step())
    for (size_t k = 0; k < index.columns.size(); ++k) {
      size_t column = static_cast<size_t>(index.columns[k]);
      ReadStored(find.handle(), static_cast<int>(k), table.columns[column].type.type, row[column]);
    }
  return KeyValuesText(index, row);
}

std::u16string KeyValuesText(const IndexDef& index, const std::vector<Value>& row) {
  std::u16string text;
  for (int column : index.columns) {
    if (!text.empty()) text += u", ";
    text += DisplayText(row[static_cast<size_t>(column)]);
  }
  return text;
}

namespace {

// The key values of a refused row, as 2627 shows them: (1) or (a, b).
std::u16string KeyText(const TableDef& table, const std::vector<Value>& row) {
  std::u16string text;
  for (int ordinal = 1;; ++ordinal) {
    bool found = false;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].keyOrdinal != ordinal) continue;
      if (!text.empty()) text += u", ";
      text += DisplayText(row[i]);
      found = true;
    }
    if (!found) return text;
  }
}

}  // namespace

SqlError KeyViolation(const TableDef& table, const ConstraintViolation& violation, const std::vector<Value>* row) {
  std::u16string object = u"dbo." + table.name;
  const IndexDef* index = BrokenIndex(table, violation);
  if (!index)
    return SqlError(Msg::DuplicateKey, u"PRIMARY KEY", table.primaryKeyName, object, row ? KeyText(table, *row) : u"");
  std::u16string key = row ? KeyValuesText(*index, *row) : u"";
  if (index->kind == IndexDef::Kind::UniqueIndex) return SqlError(Msg::DuplicateIndexRow, object, index->name, key);
  return SqlError(Msg::DuplicateKey, u"UNIQUE KEY", index->name, object, key);
}

}  // namespace quillmoor::server
