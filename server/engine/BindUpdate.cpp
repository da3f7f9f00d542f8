// Binding an UPDATE: its assigned columns resolved and checked, constant
// values converted to them, and the SQLite statement that writes them.
#include "server/engine/Assign.h"
#include "server/engine/BoundWrites.h"
#include "server/engine/Parser.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Scalar.h"

namespace quillmoor::server {

namespace {

// SET column = DEFAULT assigns the column's default expression, or NULL for
// a column without one; nullptr when no assignment says DEFAULT.
std::unique_ptr<UpdateStatement> WithDefaultsFilledIn(const UpdateStatement& s, const TableDef& table) {
  bool any = false;
  for (const auto& assignment : s.assignments) any = any || assignment.second.kind == Expr::Kind::DefaultValue;
  if (!any) return nullptr;
  auto filled = std::make_unique<UpdateStatement>(s);
  for (auto& [name, value] : filled->assignments) {
    if (value.kind != Expr::Kind::DefaultValue) continue;
    int index = table.Find(name);
    if (index < 0) throw SqlError(Msg::InvalidColumnName, name);
    const ColumnDef& column = table.columns[static_cast<size_t>(index)];
    int32_t line = value.line;
    if (column.defaultValue) {
      value = ParseStoredDefault(column.defaultValue->definition);
    } else {
      value = Expr{};
      value.kind = Expr::Kind::Literal;
      value.type = column.type;
    }
    value.line = line;
  }
  return filled;
}

// Whether an UPDATE must compute its values row by row: an assignment
// reads a column inside an expression, or the WHERE is no SQLite condition.
bool UpdatesRowByRow(const UpdateStatement& s) {
  if (s.where && !TranslatesToSql(*s.where)) return true;
  for (const auto& assignment : s.assignments)
    if (assignment.second.kind != Expr::Kind::Column && RefersToColumn(assignment.second)) return true;
  return false;
}

// "column = value" of one assignment for SQLite: another column of the same
// type as it is, a constant converted and bound.
std::string SetClause(ExecutionContext& context, const ResolvedTable& resolved, const ColumnDef& column,
                      const Expr& expr, std::vector<Value>& binds) {
  const TableDef& table = resolved.table;
  if (expr.kind == Expr::Kind::Column) {
    const ColumnDef& source = table.columns[static_cast<size_t>(ResolveColumn(expr, TableScope{table, {}}))];
    if (source.type.type != column.type.type || source.type.length != column.type.length)
      throw SqlError(Msg::ImplicitConversion, TypeName(source.type.type), TypeName(column.type.type));
    return column.physical + " = " + source.physical;
  }
  binds.push_back(AssignToColumn(EvaluateConstant(expr, context), column, resolved.qualifiedName,
                                 context.session.options.dateOrder, u"UPDATE"));
  return column.physical + " = ?";
}

}  // namespace

BoundUpdate BindUpdate(ExecutionContext& context, const UpdateStatement& statement) {
  BoundUpdate bound;
  bound.resolved = ResolveTable(context.session, statement.table);
  bound.withDefaults = WithDefaultsFilledIn(statement, bound.resolved.table);
  bound.statement = bound.withDefaults ? bound.withDefaults.get() : &statement;
  const UpdateStatement& s = *bound.statement;
  bound.rowByRow = UpdatesRowByRow(s);
  const TableDef& table = bound.resolved.table;
  std::string assignments;
  for (const auto& [name, expr] : s.assignments) {
    int index = table.Find(name);
    if (index < 0) throw SqlError(Msg::InvalidColumnName, name);
    const ColumnDef& column = table.columns[static_cast<size_t>(index)];
    if (column.identity) throw SqlError(Msg::UpdateIdentity, column.name);
    if (!assignments.empty()) assignments += ", ";
    bound.targets.push_back(index);
    // Row by row, each row's values are bound to numbered markers.
    assignments += bound.rowByRow ? column.physical + " = ?" + std::to_string(bound.targets.size())
                                  : SetClause(context, bound.resolved, column, expr, bound.binds);
  }
  bound.sql = "UPDATE " + table.physical + " SET " + assignments;
  if (bound.rowByRow)
    bound.sql += " WHERE rowid = ?" + std::to_string(bound.targets.size() + 1);
  else if (s.where)
    bound.sql += " WHERE " + TranslateCondition(*s.where, TableScope{table, {}}, context, bound.binds);
  return bound;
}

}  // namespace quillmoor::server
