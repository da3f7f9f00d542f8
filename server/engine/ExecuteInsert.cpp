// INSERT: a bound insert's rows written in one statement transaction, each
// identity value taken as its row is written.
#include "server/engine/BoundWrites.h"
#include "server/engine/Executors.h"
#include "server/engine/Indexes.h"

namespace quillmoor::server {

namespace {

// An insert of at most this many rows outside a transaction is combined with
// other sessions' writes (CombinedWrites.h): it runs on the shared writer
// connection, where no cancel can stop it halfway, so it must be short. A
// longer one takes its own turn at the gate, where a cancel still works.
constexpr size_t kMaxCombinedRows = 64;

// Writes the rows on db, each identity value noted in taken as it is taken;
// returns the last identity value.
std::optional<int64_t> WriteRows(SqliteConnection& db, BoundInsert& bound, IdentityMarks& taken) {
  const TableDef& table = bound.resolved.table;
  std::optional<int64_t> lastIdentity;
  for (std::vector<Value>& row : bound.rows) {
    if (bound.identity >= 0) {
      lastIdentity = TakeIdentity(db, table);
      taken[table.id] = *lastIdentity;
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
  return lastIdentity;
}

}  // namespace

int64_t RunInsert(ExecutionContext& context, BoundInsert& bound) {
  OpenDatabase& database = *bound.resolved.database;
  std::optional<int64_t> lastIdentity;
  if (context.session.TranCount() == 0 && bound.rows.size() <= kMaxCombinedRows) {
    WriteCombined(context.session, database,
                  [&](SqliteConnection& db, IdentityMarks& taken) { lastIdentity = WriteRows(db, bound, taken); });
  } else {
    StatementTransaction transaction(context.session, database);
    lastIdentity = WriteRows(*database.connection, bound, database.IdentitiesTaken());
    transaction.Commit();
  }
  if (lastIdentity) context.session.lastIdentity = lastIdentity;
  return static_cast<int64_t>(bound.rows.size());
}

StatementOutcome ExecuteInsert(ExecutionContext& context, const InsertStatement& s) {
  BoundInsert bound = BindInsert(context, s);
  if (context.session.options.fmtOnly) return {};
  return StatementOutcome{RunInsert(context, bound)};
}

}  // namespace quillmoor::server
