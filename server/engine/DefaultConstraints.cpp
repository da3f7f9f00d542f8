#include "server/engine/DefaultConstraints.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"
#include "server/engine/Assign.h"
#include "server/engine/DefaultText.h"
#include "server/engine/Defaults.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Indexes.h"
#include "server/engine/Parser.h"
#include "server/engine/Scalar.h"

namespace quillmoor::server {

namespace {

// The kept text, with the name as written or as SQL Server makes it; the
// expression is typed once so that an unknown function is refused now.
DefaultConstraint Checked(ExecutionContext& context, const DefaultDefinition& definition, std::u16string_view table,
                          std::u16string_view column, SqliteConnection& db, std::vector<std::u16string>& namesTaken) {
  DefaultConstraint constraint;
  constraint.definition = DefaultDefinitionText(definition.value);
  TypeOfExpression(definition.value, context, nullptr);
  constraint.systemNamed = definition.name.empty();
  constraint.name = constraint.systemNamed ? GeneratedDefaultName(table, column) : definition.name;
  bool repeated = false;
  for (const std::u16string& taken : namesTaken) repeated = repeated || EqualsIgnoreCase(taken, constraint.name);
  if (repeated || ObjectNameTaken(db, constraint.name))
    throw SqlError(Msg::ObjectExists, constraint.name).Then(Msg::ConstraintNotCreated);
  namesTaken.push_back(constraint.name);
  return constraint;
}

}  // namespace

std::optional<DefaultConstraint> ColumnDefault(ExecutionContext& context, const ColumnDefinition& column,
                                               std::u16string_view table, SqliteConnection& db,
                                               std::vector<std::u16string>& namesTaken) {
  if (column.defaults.empty()) return std::nullopt;
  if (column.defaults.size() > 1) throw SqlError(Msg::SecondDefault, column.name, table);
  if (column.identity) throw SqlError(Msg::DefaultOnIdentity, table, column.name);
  return Checked(context, column.defaults.front(), table, column.name, db, namesTaken);
}

DefaultConstraint DefaultForColumn(ExecutionContext& context, const DefaultForColumnDefinition& definition,
                                   const TableDef& table, SqliteConnection& db, std::vector<std::u16string>& namesTaken) {
  int column = table.Find(definition.column);
  if (column < 0 || table.columns[static_cast<size_t>(column)].identity)
    throw SqlError(Msg::DefaultOnInvalidColumn, definition.column, table.name);
  const ColumnDef& target = table.columns[static_cast<size_t>(column)];
  if (target.defaultValue) throw SqlError(Msg::ColumnHasDefault);
  return Checked(context, definition.definition, table.name, target.name, db, namesTaken);
}

std::vector<std::optional<Expr>> DefaultExpressions(const TableDef& table) {
  std::vector<std::optional<Expr>> expressions(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].defaultValue) expressions[i] = ParseStoredDefault(table.columns[i].defaultValue->definition);
  return expressions;
}

Value DefaultValueFor(ExecutionContext& context, const std::optional<Expr>& expression, const ColumnDef& column,
                      const std::u16string& qualifiedTable, std::u16string_view operation) {
  TypedValue value{std::monostate{}, column.type};
  if (expression) value = EvaluateConstant(*expression, context);
  return AssignToColumn(value, column, qualifiedTable, context.session.options.dateOrder, operation);
}

}  // namespace quillmoor::server
