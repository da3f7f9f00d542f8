// UPDATE: a bound update run in one statement transaction, by one SQLite
// UPDATE or row by row.
#include "server/engine/Assign.h"
#include "server/engine/BoundWrites.h"
#include "server/engine/Executors.h"
#include "server/engine/Indexes.h"
#include "server/engine/RowScan.h"

namespace quillmoor::server {

namespace {

using RowChanges = std::vector<std::pair<int64_t, std::vector<Value>>>;

// Each row's new values computed from its old ones, all before any is written.
RowChanges ComputeChanges(ExecutionContext& context, const BoundUpdate& bound) {
  const UpdateStatement& s = *bound.statement;
  const TableDef& table = bound.resolved.table;
  RowChanges changes;
  ScanRows(context, bound.resolved, TableScope{table, {}}, s.where ? &*s.where : nullptr, {},
           [&](int64_t rowid, const RowContext& row) {
             std::vector<Value> values;
             for (size_t k = 0; k < bound.targets.size(); ++k)
               values.push_back(AssignToColumn(Evaluate(s.assignments[k].second, context, &row),
                                               table.columns[static_cast<size_t>(bound.targets[k])],
                                               bound.resolved.qualifiedName, context.session.options.dateOrder,
                                               u"UPDATE"));
             changes.emplace_back(rowid, std::move(values));
             return true;
           });
  return changes;
}

// The rows are read inside the statement's transaction, so that no other
// session's write can come between reading a row and writing it back.
int64_t UpdateRowByRow(ExecutionContext& context, const BoundUpdate& bound) {
  if (context.session.options.fmtOnly) {
    ComputeChanges(context, bound);
    return 0;
  }
  StatementTransaction transaction(context.session, *bound.resolved.database);
  const RowChanges changes = ComputeChanges(context, bound);
  for (const auto& [rowid, values] : changes) {
    SqliteStatement update = bound.resolved.database->connection->Prepare(bound.sql);
    for (size_t i = 0; i < values.size(); ++i) BindStored(update, static_cast<int>(i + 1), values[i]);
    update.BindInt(static_cast<int>(values.size() + 1), rowid);
    try {
      update.Step();
    } catch (const ConstraintViolation& violation) {
      throw KeyViolation(bound.resolved.table, violation, nullptr);
    }
  }
  transaction.Commit();
  return static_cast<int64_t>(changes.size());
}

}  // namespace

int64_t RunUpdate(ExecutionContext& context, const BoundUpdate& bound) {
  if (bound.rowByRow) return UpdateRowByRow(context, bound);
  SqliteConnection& db = *bound.resolved.database->connection;
  StatementTransaction transaction(context.session, *bound.resolved.database);
  SqliteStatement update = db.Prepare(bound.sql);
  for (size_t i = 0; i < bound.binds.size(); ++i) BindStored(update, static_cast<int>(i + 1), bound.binds[i]);
  try {
    update.Step();
  } catch (const ConstraintViolation& violation) {
    throw KeyViolation(bound.resolved.table, violation, nullptr);
  }
  int64_t changed = db.Changes();
  transaction.Commit();
  return changed;
}

StatementOutcome ExecuteUpdate(ExecutionContext& context, const UpdateStatement& s) {
  BoundUpdate bound = BindUpdate(context, s);
  if (!bound.rowByRow && context.session.options.fmtOnly) return {};
  return StatementOutcome{RunUpdate(context, bound)};
}

}  // namespace quillmoor::server
