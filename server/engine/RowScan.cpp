#include "server/engine/RowScan.h"

#include "server/engine/TypeStorage.h"

namespace quillmoor::server {

int64_t ScanRows(const ExecutionContext& context, const ResolvedTable& resolved, const TableScope& scope,
                 const Expr* where, const std::vector<Value>& sourceBinds,
                 const std::function<bool(int64_t rowid, const RowContext& row)>& visit) {
  const TableDef& table = resolved.table;
  const bool joined = scope.sources != nullptr;
  std::string sql = joined ? "SELECT 0" : "SELECT rowid";
  for (const ColumnDef& column : table.columns) sql += ", " + column.physical;
  sql += " FROM " + table.physical;
  std::vector<Value> binds = sourceBinds;
  bool filterHere = where && !TranslatesToSql(*where);
  if (where && !filterHere) sql += " WHERE " + TranslateCondition(*where, scope, context, binds);
  if (!joined) sql += " ORDER BY rowid";
  SqliteStatement query = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), binds[i]);
  const StoredRowReader reader = StoredRowReader::OfColumns(table.columns, 1);
  std::vector<Value> values(table.columns.size());
  RowContext row{scope, values};
  int64_t count = 0;
  while (query.Step()) {
    reader.Read(query.handle(), values);
    if (filterHere && !Truth(*where, context, &row).value_or(false)) continue;
    ++count;
    if (!visit(sqlite3_column_int64(query.handle(), 0), row)) break;
  }
  return count;
}

}  // namespace quillmoor::server
