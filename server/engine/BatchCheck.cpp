#include "server/engine/BatchCheck.h"

#include "server/engine/BoundSelect.h"
#include "server/engine/CatalogViews.h"
#include "server/engine/Condition.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/StackRoom.h"
#include "server/engine/Scalar.h"
#include "server/engine/Variables.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

bool HasColumn(const Expr& e) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  if (e.kind == Expr::Kind::Column) return true;
  for (const Expr& argument : e.args)
    if (HasColumn(argument)) return true;
  return false;
}

// What an expression needs in order to compile: its columns resolved against
// the table in scope (none: a column is 207; a table that does not exist yet:
// the columns wait with it), its @names declared and its functions known.
class ExpressionCheck {
 public:
  ExpressionCheck(ExecutionContext& context, const TableScope* scope, bool deferred)
      : context_(context), scope_(scope), deferred_(deferred) {}

  // The expression's type, when it can be known before the statement runs.
  std::optional<TypeDecl> TypeOf(const Expr& e) {
    if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
    switch (e.kind) {
      case Expr::Kind::Column:
        return ColumnType(e);
      case Expr::Kind::CountStar:
        return TypeDecl{SqlType::Int, 0, 0};
      case Expr::Kind::DefaultValue:
        // The column's default, checked when the constraint was made.
        return std::nullopt;
      case Expr::Kind::Compare:
        Compare(e);
        return std::nullopt;
      case Expr::Kind::And:
      case Expr::Kind::Or:
      case Expr::Kind::Not:
      case Expr::Kind::IsNull:
      case Expr::Kind::IsNotNull:
        for (const Expr& argument : e.args) TypeOf(argument);
        return std::nullopt;
      default:
        return ConstantType(e);
    }
  }

  // A value on its way into a column of this type.
  void Into(const Expr& e, const TypeDecl& target) {
    std::optional<TypeDecl> type = TypeOf(e);
    if (type) CheckConversion(*type, target);
  }

 private:
  std::optional<TypeDecl> ColumnType(const Expr& e) {
    if (deferred_) return std::nullopt;
    if (!scope_) throw SqlError(Msg::InvalidColumnName, e.name);
    return scope_->table.columns[static_cast<size_t>(ResolveColumn(e, *scope_))].type;
  }

  // Constants meet a column in its type, as the comparison will convert them.
  void Compare(const Expr& e) {
    std::optional<TypeDecl> left = TypeOf(e.args[0]);
    std::optional<TypeDecl> right = TypeOf(e.args[1]);
    if (!left || !right) return;
    bool leftColumn = e.args[0].kind == Expr::Kind::Column, rightColumn = e.args[1].kind == Expr::Kind::Column;
    if (leftColumn != rightColumn) CheckConversion(leftColumn ? *right : *left, leftColumn ? *left : *right);
  }

  // Literals, @names, @@globals, functions and their negations need no row:
  // evaluating them finds what would not compile and gives their type. A
  // NULL literal has no type of its own.
  std::optional<TypeDecl> ConstantType(const Expr& e) {
    if (HasColumn(e)) {
      for (const Expr& argument : e.args) TypeOf(argument);
      return std::nullopt;
    }
    // Typing finds what would not compile without computing a value, so
    // that an error of a value (8134) waits for its statement.
    TypedValue value = TypeOfExpression(e, context_, nullptr);
    if (value.untyped) return std::nullopt;
    return value.type;
  }

  ExecutionContext& context_;
  const TableScope* scope_;
  bool deferred_;
};

void CheckStatement(ExecutionContext& context, const Statement& statement);

void CheckInsert(ExecutionContext& context, const InsertStatement& s) {
  std::optional<ResolvedTable> resolved = FindTable(context.session, s.table);
  ExpressionCheck values(context, nullptr, false);
  if (!resolved) {
    for (const std::vector<Expr>& row : s.rows)
      for (const Expr& value : row) values.TypeOf(value);
    return;
  }
  const TableDef& table = resolved->table;
  std::vector<int> targets;
  for (const std::u16string& name : s.columns) {
    int index = table.Find(name);
    if (index < 0) throw SqlError(Msg::InvalidColumnName, name);
    targets.push_back(index);
  }
  if (s.columns.empty())
    for (size_t i = 0; i < table.columns.size(); ++i)
      if (!table.columns[i].identity) targets.push_back(static_cast<int>(i));
  for (const std::vector<Expr>& row : s.rows) {
    if (row.size() != targets.size()) {
      if (s.columns.empty()) throw SqlError(Msg::ValueCountMismatch);
      throw row.size() < targets.size() ? SqlError(Msg::MoreColumnsThanValues) : SqlError(Msg::FewerColumnsThanValues);
    }
    for (size_t k = 0; k < row.size(); ++k) values.Into(row[k], table.columns[static_cast<size_t>(targets[k])].type);
  }
}

// The columns a table of FROM has: a catalogue view's (its rows are made
// only when the query runs) or a table's; nullopt when it does not exist yet.
std::optional<TableDef> TableShape(ExecutionContext& context, const ObjectName& name) {
  if (std::optional<TableDef> view = CatalogViewShape(name)) return view;
  std::optional<ResolvedTable> resolved = FindTable(context.session, name);
  if (!resolved) return std::nullopt;
  return std::move(resolved->table);
}

// Whether t.* names a table of the select's scope.
bool StarNamesTable(const SelectItem& item, const TableScope& scope) {
  if (item.starQualifier.empty()) return true;
  if (!scope.sources)
    return EqualsIgnoreCase(item.starQualifier, scope.table.name) || EqualsIgnoreCase(item.starQualifier, scope.alias);
  for (const ScopeSource& source : *scope.sources)
    if (EqualsIgnoreCase(item.starQualifier, source.Exposed())) return true;
  return false;
}

// The shape of a select's FROM clause for checking it: its tables' columns
// (a join's side by side), with no rows made and no condition translated;
// nullptr when a table of it does not exist yet, which leaves the columns
// to the statement.
std::unique_ptr<BoundFrom> ShapeOfFrom(ExecutionContext& context, const SelectStatement& s) {
  std::vector<TableDef> tables;
  std::vector<const ObjectName*> names{&*s.from};
  for (const JoinClause& join : s.joins) names.push_back(&join.table);
  for (const ObjectName* name : names) {
    std::optional<TableDef> table = TableShape(context, *name);
    if (!table) return nullptr;
    tables.push_back(std::move(*table));
  }
  auto from = std::make_unique<BoundFrom>();
  from->alias = s.alias;
  from->where = s.where ? &*s.where : nullptr;
  if (s.joins.empty()) {
    from->resolved.table = std::move(tables.front());
    return from;
  }
  std::vector<const TableDef*> definitions;
  for (const TableDef& table : tables) definitions.push_back(&table);
  JoinShape joined = ShapeOfJoin(s, definitions);
  from->resolved.table = std::move(joined.table);
  from->sources = std::move(joined.sources);
  return from;
}

bool AssignsVariables(const SelectStatement& s) {
  for (const SelectItem& item : s.items)
    if (item.assignTo) return true;
  return false;
}

void CheckSelect(ExecutionContext& context, const SelectStatement& s) {
  if (s.items.size() > kMaxSelectColumns) throw SqlError(Msg::TooManySelectItems);
  std::unique_ptr<BoundFrom> from = s.from ? ShapeOfFrom(context, s) : nullptr;
  std::optional<TableScope> scope;
  if (from) scope.emplace(from->Scope());
  ExpressionCheck check(context, scope ? &*scope : nullptr, s.from && !from);
  for (const JoinClause& join : s.joins) check.TypeOf(join.on);
  for (const SelectItem& item : s.items) {
    if (item.star) {
      if (scope && !StarNamesTable(item, *scope)) throw SqlError(Msg::UnboundIdentifier, item.starQualifier);
      continue;
    }
    if (item.assignTo) FindVariable(context, *item.assignTo, 1);
    check.TypeOf(item.expr);
  }
  if (s.where) check.TypeOf(*s.where);
  for (const Expr& group : s.groupBy) check.TypeOf(group);
  if (s.having) check.TypeOf(*s.having);
  for (const OrderItem& item : s.orderBy) {
    // A select-list alias may stand where a column would.
    bool alias = false;
    for (const SelectItem& selected : s.items)
      if (item.expr.kind == Expr::Kind::Column && item.expr.qualifier.empty() && selected.alias &&
          EqualsIgnoreCase(*selected.alias, item.expr.name))
        alias = true;
    if (!alias) check.TypeOf(item.expr);
  }
  // What SQL Server refuses when it binds the select over its tables.
  if (from && !AssignsVariables(s)) CheckSelectBinding(context, s, std::move(from));
}

void CheckUpdate(ExecutionContext& context, const UpdateStatement& s) {
  std::optional<ResolvedTable> resolved = FindTable(context.session, s.table);
  if (!resolved) {
    ExpressionCheck deferred(context, nullptr, true);
    for (const auto& [name, expr] : s.assignments) deferred.TypeOf(expr);
    if (s.where) deferred.TypeOf(*s.where);
    return;
  }
  TableScope scope{resolved->table, {}};
  ExpressionCheck check(context, &scope, false);
  for (const auto& [name, expr] : s.assignments) {
    int index = resolved->table.Find(name);
    if (index < 0) throw SqlError(Msg::InvalidColumnName, name);
    const ColumnDef& column = resolved->table.columns[static_cast<size_t>(index)];
    if (column.identity) throw SqlError(Msg::UpdateIdentity, column.name);
    check.Into(expr, column.type);
  }
  if (s.where) check.TypeOf(*s.where);
}

void CheckDelete(ExecutionContext& context, const DeleteStatement& s) {
  std::optional<ResolvedTable> resolved = FindTable(context.session, s.table);
  if (!s.where) return;
  std::optional<TableScope> scope;
  if (resolved) scope.emplace(TableScope{resolved->table, {}});
  ExpressionCheck(context, scope ? &*scope : nullptr, !resolved).TypeOf(*s.where);
}

void CheckExecute(ExecutionContext& context, const ExecuteStatement& s) {
  ExpressionCheck check(context, nullptr, false);
  if (s.dynamicSql) check.TypeOf(*s.dynamicSql);
  for (const ProcedureArgument& argument : s.arguments) check.TypeOf(argument.value);
}

void CheckIf(ExecutionContext& context, const IfStatement& s) {
  ExpressionCheck(context, nullptr, false).TypeOf(s.condition);
  for (const Statement& branch : s.then) CheckStatement(context, branch);
  for (const Statement& branch : s.otherwise) CheckStatement(context, branch);
}

// The variables a DECLARE adds are known to the statements after it.
void CheckDeclare(ExecutionContext& context, const DeclareStatement& s) {
  for (const VariableDeclaration& variable : s.variables) {
    if (variable.initial) ExpressionCheck(context, nullptr, false).Into(*variable.initial, variable.type);
    DeclareVariable(context, variable.name, variable.type);
  }
}

void CheckSetVariable(ExecutionContext& context, const SetVariableStatement& s) {
  const Parameter& variable = FindVariable(context, s.name, 1);
  ExpressionCheck(context, nullptr, false).Into(s.value, variable.type);
}

void CheckStatement(ExecutionContext& context, const Statement& statement) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  try {
    std::visit(
        [&](const auto& body) {
          using T = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<T, InsertStatement>) CheckInsert(context, body);
          else if constexpr (std::is_same_v<T, SelectStatement>) CheckSelect(context, body);
          else if constexpr (std::is_same_v<T, UpdateStatement>) CheckUpdate(context, body);
          else if constexpr (std::is_same_v<T, DeleteStatement>) CheckDelete(context, body);
          else if constexpr (std::is_same_v<T, ExecuteStatement>) CheckExecute(context, body);
          else if constexpr (std::is_same_v<T, IfStatement>) CheckIf(context, body);
          else if constexpr (std::is_same_v<T, BlockStatement>)
            for (const Statement& inner : body.statements) CheckStatement(context, inner);
          else if constexpr (std::is_same_v<T, DeclareStatement>) CheckDeclare(context, body);
          else if constexpr (std::is_same_v<T, SetVariableStatement>) CheckSetVariable(context, body);
          else if constexpr (std::is_same_v<T, PrintStatement>) ExpressionCheck(context, nullptr, false).TypeOf(body.value);
          // CREATE, DROP, USE, SET and transaction statements hold nothing to resolve
          // (DROP names what may not exist: 3701 when it runs; CREATE INDEX's
          // table and columns are resolved when it runs, as SQL Server resolves DDL).
        },
        statement.body);
  } catch (SqlError& error) {
    if (error.message.line <= 1) error.message.line = statement.line;
    throw;
  }
}

}  // namespace

void CheckBatch(ExecutionContext& context, const std::vector<Statement>& statements) {
  // The check declares the batch's variables in a list of its own.
  std::vector<Parameter> names = context.parameters;
  ExecutionContext checking{context.session, context.sink, names};
  for (const Statement& statement : statements) CheckStatement(checking, statement);
}

}  // namespace quillmoor::server
