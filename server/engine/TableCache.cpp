#include "server/engine/TableCache.h"

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr const char* kRaise =
    " BEGIN UPDATE qm_properties SET value = CAST(value AS INTEGER) + 1 WHERE key = 'schema_generation'; END;";

// Names looked up under one generation, missing ones included; beyond this
// the cache starts again, so that lookups of ever new names cannot make it grow.
constexpr size_t kMaxKept = 256;

std::optional<int64_t> ReadGeneration(SqliteConnection& db) {
  SqliteStatement read = db.Prepare("SELECT CAST(value AS INTEGER) FROM qm_properties WHERE key = 'schema_generation'");
  if (!read.Step()) return std::nullopt;
  return sqlite3_column_int64(read.handle(), 0);
}

}  // namespace

void InitialiseSchemaGeneration(SqliteConnection& db) {
  std::string sql = "INSERT OR IGNORE INTO qm_properties(key, value) VALUES ('schema_generation', '0');";
  // identity_last changes with every row inserted, and is read afresh each time.
  sql += "CREATE TRIGGER IF NOT EXISTS qm_generation_tables_UPDATE AFTER UPDATE OF id, name, name_key, "
         "primary_key_name ON qm_tables";
  sql += kRaise;
  for (const char* table : {"qm_tables", "qm_columns", "qm_indexes", "qm_defaults"}) {
    for (const char* change : {"INSERT", "DELETE", "UPDATE"}) {
      if (std::string_view(table) == "qm_tables" && std::string_view(change) == "UPDATE") continue;
      sql += std::string("CREATE TRIGGER IF NOT EXISTS qm_generation_") + (table + 3) + "_" + change + " AFTER " +
             change + " ON " + table + kRaise;
    }
  }
  db.Execute(sql.c_str());
}

// A name kept under the file's generation is answered from memory, inside a
// transaction too (the generation would differ had it changed anything);
// what is read is kept only outside a transaction.
std::optional<TableDef> TableCache::Find(SqliteConnection& db, std::u16string_view name, uint64_t definitionsEpoch) {
  std::u16string key = FoldCase(name);
  const bool inTransaction = db.InTransaction();
  if (!inTransaction && generation_ && definitionsEpoch == checkedAt_) {
    // No definition changed since the generation was read.
    auto found = tables_.find(key);
    if (found != tables_.end()) return found->second;
  }
  const std::optional<int64_t> generation = ReadGeneration(db);
  if (generation && generation == generation_) {
    if (!inTransaction) checkedAt_ = definitionsEpoch;
    auto found = tables_.find(key);
    if (found != tables_.end()) return found->second;
  }
  std::optional<TableDef> table = LoadTable(db, name);
  if (generation && !inTransaction) {
    if (generation != generation_ || tables_.size() >= kMaxKept) tables_.clear();
    generation_ = generation;
    checkedAt_ = definitionsEpoch;
    tables_.emplace(std::move(key), table);
  }
  return table;
}

}  // namespace quillmoor::server
