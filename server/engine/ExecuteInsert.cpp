// INSERT: a bound insert's rows written in one statement transaction, each
// identity value taken as its row is written.
#include "server/engine/BoundWrites.h"
#include "server/engine/Executors.h"
#include "server/engine/Indexes.h"

namespace quillmoor::server {

int64_t RunInsert(ExecutionContext& context, BoundInsert& bound) {
  const TableDef& table = bound.resolved.table;
  OpenDatabase& database = *bound.resolved.database;
  SqliteConnection& db = *database.connection;
  StatementTransaction transaction(context.session, database);
  std::optional<int64_t> lastIdentity;
  for (std::vector<Value>& row : bound.rows) {
    if (bound.identity >= 0) {
      lastIdentity = TakeIdentity(db, table);
      database.NoteIdentityTaken(table.id, *lastIdentity);
      row[static_cast<size_t>(bound.identity)] = *lastIdentity;
    }
    SqliteStatement insert = db.Prepare(bound.sql);
    for (size_t i = 0; i < row.size(); ++i) BindStored(insert, static_cast<int>(i + 1), row[i]);
    try {
      insert.Step();
    } catch (const ConstraintViolation& violation) {
      throw KeyViolation(table, violation, &row);
    }
  }
  transaction.Commit();
  if (lastIdentity) context.session.lastIdentity = lastIdentity;
  return static_cast<int64_t>(bound.rows.size());
}

StatementOutcome ExecuteInsert(ExecutionContext& context, const InsertStatement& s) {
  BoundInsert bound = BindInsert(context, s);
  if (context.session.options.fmtOnly) return {};
  return StatementOutcome{RunInsert(context, bound)};
}

}  // namespace quillmoor::server
