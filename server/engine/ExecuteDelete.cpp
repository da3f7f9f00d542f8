// DELETE and TRUNCATE TABLE: rows removed in one statement transaction.
#include "server/engine/BoundWrites.h"
#include "server/engine/Executors.h"
#include "server/engine/RowScan.h"

namespace quillmoor::server {

namespace {

std::vector<int64_t> MatchingRows(ExecutionContext& context, const BoundDelete& bound) {
  std::vector<int64_t> rowids;
  ScanRows(context, bound.resolved, TableScope{bound.resolved.table, {}}, bound.where, {},
           [&](int64_t rowid, const RowContext&) {
             rowids.push_back(rowid);
             return true;
           });
  return rowids;
}

// The rows the condition holds for, found inside the statement's
// transaction (so that no other session changes them in between) and then
// deleted by rowid.
int64_t DeleteRowByRow(ExecutionContext& context, const BoundDelete& bound) {
  if (context.session.options.fmtOnly) {
    MatchingRows(context, bound);
    return 0;
  }
  StatementTransaction transaction(context.session, *bound.resolved.database);
  const std::vector<int64_t> rowids = MatchingRows(context, bound);
  for (int64_t rowid : rowids) {
    SqliteStatement remove = bound.resolved.database->connection->Prepare(bound.sql);
    remove.BindInt(1, rowid);
    remove.Step();
  }
  transaction.Commit();
  return static_cast<int64_t>(rowids.size());
}

}  // namespace

int64_t RunDelete(ExecutionContext& context, const BoundDelete& bound) {
  if (bound.rowByRow) return DeleteRowByRow(context, bound);
  SqliteConnection& db = *bound.resolved.database->connection;
  StatementTransaction transaction(context.session, *bound.resolved.database);
  SqliteStatement remove = db.Prepare(bound.sql);
  for (size_t i = 0; i < bound.binds.size(); ++i) BindStored(remove, static_cast<int>(i + 1), bound.binds[i]);
  remove.Step();
  int64_t changed = db.Changes();
  transaction.Commit();
  return changed;
}

StatementOutcome ExecuteDelete(ExecutionContext& context, const DeleteStatement& s) {
  BoundDelete bound = BindDelete(context, s);
  if (!bound.rowByRow && context.session.options.fmtOnly) return {};
  return StatementOutcome{RunDelete(context, bound)};
}

// Every row goes and the identity starts again at its seed; like SQL Server,
// TRUNCATE reports no row count.
StatementOutcome ExecuteTruncate(ExecutionContext& context, const TruncateStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, *resolved.database);
  resolved.database->connection->Execute(("DELETE FROM " + resolved.table.physical).c_str());
  ResetIdentity(*resolved.database->connection, resolved.table);
  resolved.database->ForgetIdentities(resolved.table.id);
  transaction.Commit();
  return {};
}

}  // namespace quillmoor::server
