// Binding an INSERT: its columns resolved, every row's values converted to
// them and checked, and the statement that writes a row.
#include "server/engine/Assign.h"
#include "server/engine/BoundWrites.h"
#include "server/engine/DefaultConstraints.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"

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
    if (index < 0) throw SqlError(Msg::InvalidColumnName, name);
    for (int previous : targets)
      if (previous == index) throw SqlError(Msg::DuplicateInsertColumn, table.columns[static_cast<size_t>(index)].name);
    targets.push_back(index);
  }
  for (int index : targets)
    if (table.columns[static_cast<size_t>(index)].identity) throw SqlError(Msg::ExplicitIdentity, table.name);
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

// Every row converted and checked before anything is written, so that a
// refused value leaves the table as it was.
std::vector<std::vector<Value>> PrepareRows(ExecutionContext& context, const InsertStatement& s,
                                            const ResolvedTable& resolved, const std::vector<int>& targets) {
  const TableDef& table = resolved.table;
  DateOrder order = context.session.options.dateOrder;
  std::vector<std::vector<Value>> rows;
  std::vector<std::optional<Expr>> defaults = DefaultExpressions(table);
  size_t rowCount = s.defaultValues ? 1 : s.rows.size();
  for (size_t r = 0; r < rowCount; ++r) {
    std::vector<Value> row(table.columns.size());
    std::vector<bool> given(table.columns.size(), false);
    if (!s.defaultValues) {
      const std::vector<Expr>& values = s.rows[r];
      if (values.size() != targets.size()) {
        if (s.columns.empty()) throw SqlError(Msg::ValueCountMismatch);
        throw values.size() < targets.size() ? SqlError(Msg::MoreColumnsThanValues)
                                             : SqlError(Msg::FewerColumnsThanValues);
      }
      for (size_t k = 0; k < targets.size(); ++k) {
        // DEFAULT leaves the column to its default, as an omitted column is.
        if (values[k].kind == Expr::Kind::DefaultValue) continue;
        size_t index = static_cast<size_t>(targets[k]);
        row[index] = AssignToColumn(EvaluateConstant(values[k], context), table.columns[index],
                                    resolved.qualifiedName, order, u"INSERT");
        given[index] = true;
      }
    }
    // Each row computes its columns' defaults afresh (GETDATE() per row).
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& column = table.columns[i];
      if (given[i] || column.identity) continue;
      if (!defaults[i] && !column.nullable)
        throw SqlError(Msg::NullNotAllowed, column.name, resolved.qualifiedName, u"INSERT");
      if (defaults[i]) row[i] = DefaultValueFor(context, defaults[i], column, resolved.qualifiedName, u"INSERT");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

BoundInsert BindInsert(ExecutionContext& context, const InsertStatement& s) {
  BoundInsert bound;
  bound.resolved = ResolveTable(context.session, s.table);
  const TableDef& table = bound.resolved.table;
  bound.rows = PrepareRows(context, s, bound.resolved, InsertTargets(s, table));
  bound.identity = table.IdentityColumn();
  bound.sql = InsertSql(table);
  return bound;
}

}  // namespace quillmoor::server
