// Binding a DELETE: its table resolved and its WHERE made SQLite's, or left
// to be tested row by row.
#include "server/engine/BoundWrites.h"

namespace quillmoor::server {

BoundDelete BindDelete(ExecutionContext& context, const DeleteStatement& s) {
  BoundDelete bound;
  bound.resolved = ResolveTable(context.session, s.table);
  bound.where = s.where ? &*s.where : nullptr;
  bound.rowByRow = bound.where && !TranslatesToSql(*bound.where);
  const std::string& table = bound.resolved.table.physical;
  if (bound.rowByRow) {
    bound.sql = "DELETE FROM " + table + " WHERE rowid = ?1";
    return bound;
  }
  bound.sql = "DELETE FROM " + table;
  if (bound.where)
    bound.sql += " WHERE " + TranslateCondition(*bound.where, TableScope{bound.resolved.table, {}}, context, bound.binds);
  return bound;
}

}  // namespace quillmoor::server
