// INSERT, UPDATE and DELETE.
#include "server/engine/Assign.h"
#include "server/engine/Condition.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/Indexes.h"
#include "server/engine/RowScan.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// The columns an INSERT fills, as indexes into the table: the listed ones,
// or every column but the identity when there is no list.
std::vector<int> InsertTargets(const InsertStatement& s, const TableDef& table) {
  std::vector<int> targets;
  if (s.columns.empty()) {
    for (size_t i = 0; i < table.columns.size(); ++i)
      if (!table.columns[i].identity) targets.push_back(static_cast<int>(i));
    return targets;
  }
  for (const std::u16string& name : s.columns) {
    int index = table.Find(name);
    if (index < 0) throw errors::InvalidColumnName(name);
    for (int previous : targets)
      if (previous == index) throw errors::DuplicateInsertColumn(table.columns[static_cast<size_t>(index)].name);
    targets.push_back(index);
  }
  for (int index : targets)
    if (table.columns[static_cast<size_t>(index)].identity) throw errors::ExplicitIdentity(table.name);
  return targets;
}

std::string InsertSql(const TableDef& table) {
  std::string columns, markers;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i) {
      columns += ", ";
      markers += ", ";
    }
    columns += table.columns[i].physical;
    markers += "?" + std::to_string(i + 1);
  }
  return "INSERT INTO " + table.physical + "(" + columns + ") VALUES (" + markers + ")";
}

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

// The message of a row refused by one of the table's keys: 2627 names the
// primary key or UNIQUE constraint, 2601 the unique index. An UPDATE's
// row is not at hand, so its key values are not shown.
SqlError KeyViolation(const TableDef& table, const ConstraintViolation& violation, const std::vector<Value>* row) {
  std::u16string object = u"dbo." + table.name;
  const IndexDef* index = BrokenIndex(table, violation);
  if (!index) return errors::DuplicateKey(u"PRIMARY KEY", table.primaryKeyName, object, row ? KeyText(table, *row) : u"");
  std::u16string key = row ? KeyValuesText(*index, *row) : u"";
  if (index->kind == IndexDef::Kind::UniqueIndex) return errors::DuplicateIndexRow(object, index->name, key);
  return errors::DuplicateKey(u"UNIQUE KEY", index->name, object, key);
}

// Every row converted and checked before anything is written, so that a
// refused value leaves the table as it was.
std::vector<std::vector<Value>> PrepareRows(ExecutionContext& context, const InsertStatement& s,
                                            const ResolvedTable& resolved, const std::vector<int>& targets) {
  const TableDef& table = resolved.table;
  DateOrder order = context.session.options.dateOrder;
  std::vector<std::vector<Value>> rows;
  size_t rowCount = s.defaultValues ? 1 : s.rows.size();
  for (size_t r = 0; r < rowCount; ++r) {
    std::vector<Value> row(table.columns.size());
    std::vector<bool> given(table.columns.size(), false);
    if (!s.defaultValues) {
      const std::vector<Expr>& values = s.rows[r];
      if (values.size() != targets.size()) {
        if (s.columns.empty()) throw errors::ValueCountMismatch();
        throw values.size() < targets.size() ? errors::MoreColumnsThanValues() : errors::FewerColumnsThanValues();
      }
      for (size_t k = 0; k < targets.size(); ++k) {
        size_t index = static_cast<size_t>(targets[k]);
        row[index] = AssignToColumn(EvaluateConstant(values[k], context), table.columns[index],
                                    resolved.qualifiedName, order, u"INSERT");
        given[index] = true;
      }
    }
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& column = table.columns[i];
      if (!given[i] && !column.identity && !column.nullable)
        throw errors::NullNotAllowed(column.name, resolved.qualifiedName);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether an UPDATE must compute its values row by row: an assignment
// reads a column inside an expression, or the WHERE is no SQLite condition.
bool UpdatesRowByRow(const UpdateStatement& s) {
  if (s.where && !TranslatesToSql(*s.where)) return true;
  for (const auto& assignment : s.assignments)
    if (assignment.second.kind != Expr::Kind::Column && RefersToColumn(assignment.second)) return true;
  return false;
}

// Each row's new values computed from its old ones, all before any is written.
int64_t UpdateRowByRow(ExecutionContext& context, const UpdateStatement& s, const ResolvedTable& resolved) {
  const TableDef& table = resolved.table;
  TableScope scope{table, {}};
  std::vector<int> targets;
  std::string assignments;
  for (const auto& [name, expr] : s.assignments) {
    int index = table.Find(name);
    if (index < 0) throw errors::InvalidColumnName(name);
    if (table.columns[static_cast<size_t>(index)].identity)
      throw errors::UpdateIdentity(table.columns[static_cast<size_t>(index)].name);
    if (!assignments.empty()) assignments += ", ";
    assignments += table.columns[static_cast<size_t>(index)].physical + " = ?" + std::to_string(targets.size() + 1);
    targets.push_back(index);
  }
  std::vector<std::pair<int64_t, std::vector<Value>>> changes;
  ScanRows(context, resolved, scope, s.where ? &*s.where : nullptr, {}, [&](int64_t rowid, const RowContext& row) {
    std::vector<Value> values;
    for (size_t k = 0; k < targets.size(); ++k)
      values.push_back(AssignToColumn(Evaluate(s.assignments[k].second, context, &row),
                                      table.columns[static_cast<size_t>(targets[k])], resolved.qualifiedName,
                                      context.session.options.dateOrder, u"UPDATE"));
    changes.emplace_back(rowid, std::move(values));
    return true;
  });
  if (context.session.options.fmtOnly) return 0;
  StatementTransaction transaction(context.session, *resolved.database);
  std::string sql = "UPDATE " + table.physical + " SET " + assignments + " WHERE rowid = ?" +
                    std::to_string(targets.size() + 1);
  for (const auto& [rowid, values] : changes) {
    SqliteStatement update = resolved.database->connection->Prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) BindStored(update, static_cast<int>(i + 1), values[i]);
    update.BindInt(static_cast<int>(values.size() + 1), rowid);
    try {
      update.Step();
    } catch (const ConstraintViolation& violation) {
      throw KeyViolation(table, violation, nullptr);
    }
  }
  transaction.Commit();
  return static_cast<int64_t>(changes.size());
}

// The rows the condition holds for, found first and then deleted by rowid.
int64_t DeleteRowByRow(ExecutionContext& context, const DeleteStatement& s, const ResolvedTable& resolved,
                       const TableScope& scope) {
  std::vector<int64_t> rowids;
  ScanRows(context, resolved, scope, s.where ? &*s.where : nullptr, {}, [&](int64_t rowid, const RowContext&) {
    rowids.push_back(rowid);
    return true;
  });
  if (context.session.options.fmtOnly) return 0;
  StatementTransaction transaction(context.session, *resolved.database);
  for (int64_t rowid : rowids) {
    SqliteStatement remove = resolved.database->connection->Prepare("DELETE FROM " + resolved.table.physical +
                                                                    " WHERE rowid = ?1");
    remove.BindInt(1, rowid);
    remove.Step();
  }
  transaction.Commit();
  return static_cast<int64_t>(rowids.size());
}

}  // namespace

StatementOutcome ExecuteInsert(ExecutionContext& context, const InsertStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  const TableDef& table = resolved.table;
  std::vector<std::vector<Value>> rows = PrepareRows(context, s, resolved, InsertTargets(s, table));
  if (context.session.options.fmtOnly) return {};

  int identity = table.IdentityColumn();
  SqliteConnection& db = *resolved.database->connection;
  StatementTransaction transaction(context.session, *resolved.database);
  std::optional<int64_t> lastIdentity;
  std::string sql = InsertSql(table);
  for (std::vector<Value>& row : rows) {
    if (identity >= 0) {
      lastIdentity = TakeIdentity(db, table);
      resolved.database->NoteIdentityTaken(table.id, *lastIdentity);
      row[static_cast<size_t>(identity)] = *lastIdentity;
    }
    SqliteStatement insert = db.Prepare(sql);
    for (size_t i = 0; i < row.size(); ++i) BindStored(insert, static_cast<int>(i + 1), row[i]);
    try {
      insert.Step();
    } catch (const ConstraintViolation& violation) {
      throw KeyViolation(table, violation, &row);
    }
  }
  transaction.Commit();
  if (lastIdentity) context.session.lastIdentity = lastIdentity;
  return StatementOutcome{static_cast<int64_t>(rows.size())};
}

StatementOutcome ExecuteUpdate(ExecutionContext& context, const UpdateStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  if (UpdatesRowByRow(s)) return StatementOutcome{UpdateRowByRow(context, s, resolved)};
  const TableDef& table = resolved.table;
  TableScope scope{table, {}};
  std::vector<Value> binds;
  std::string assignments;
  for (const auto& [name, expr] : s.assignments) {
    int index = table.Find(name);
    if (index < 0) throw errors::InvalidColumnName(name);
    const ColumnDef& column = table.columns[static_cast<size_t>(index)];
    if (column.identity) throw errors::UpdateIdentity(column.name);
    if (!assignments.empty()) assignments += ", ";
    if (expr.kind == Expr::Kind::Column) {
      const ColumnDef& source = table.columns[static_cast<size_t>(ResolveColumn(expr, scope))];
      if (source.type.type != column.type.type || source.type.length != column.type.length)
        throw errors::ImplicitConversion(TypeName(source.type.type), TypeName(column.type.type));
      assignments += column.physical + " = " + source.physical;
      continue;
    }
    binds.push_back(AssignToColumn(EvaluateConstant(expr, context), column, resolved.qualifiedName,
                                   context.session.options.dateOrder, u"UPDATE"));
    assignments += column.physical + " = ?";
  }
  std::string sql = "UPDATE " + table.physical + " SET " + assignments;
  if (s.where) sql += " WHERE " + TranslateCondition(*s.where, scope, context, binds);
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, *resolved.database);
  SqliteStatement update = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(update, static_cast<int>(i + 1), binds[i]);
  try {
    update.Step();
  } catch (const ConstraintViolation& violation) {
    throw KeyViolation(table, violation, nullptr);
  }
  int64_t changed = resolved.database->connection->Changes();
  transaction.Commit();
  return StatementOutcome{changed};
}

StatementOutcome ExecuteDelete(ExecutionContext& context, const DeleteStatement& s) {
  ResolvedTable resolved = ResolveTable(context.session, s.table);
  TableScope scope{resolved.table, {}};
  if (s.where && !TranslatesToSql(*s.where)) return StatementOutcome{DeleteRowByRow(context, s, resolved, scope)};
  std::vector<Value> binds;
  std::string sql = "DELETE FROM " + resolved.table.physical;
  if (s.where) sql += " WHERE " + TranslateCondition(*s.where, scope, context, binds);
  if (context.session.options.fmtOnly) return {};
  StatementTransaction transaction(context.session, *resolved.database);
  SqliteStatement remove = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(remove, static_cast<int>(i + 1), binds[i]);
  remove.Step();
  int64_t changed = resolved.database->connection->Changes();
  transaction.Commit();
  return StatementOutcome{changed};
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
