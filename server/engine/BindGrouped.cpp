// Binding a SELECT whose aggregates and groups are computed here: its groups
// and aggregates resolved and typed, the select list checked against them,
// and the SQLite statement that hands the rows in group order.
#include <algorithm>

#include "server/engine/BoundSelect.h"
#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"

namespace quillmoor::server {

namespace {

// Every aggregate the select list, HAVING and ORDER BY ask for, in order.
void CollectAggregates(const Expr& e, std::vector<const Expr*>& out) {
  if (IsAggregate(e)) {
    for (const Expr& argument : e.args)
      if (ContainsAggregate(argument)) throw SqlError(Msg::AggregateInsideAggregate);
    out.push_back(&e);
    return;
  }
  for (const Expr& argument : e.args) CollectAggregates(argument, out);
}

// A column outside the aggregates must be one the rows are grouped by (8120).
void CheckGrouped(const Expr& e, const std::vector<int>& groups, const TableScope& scope) {
  if (IsAggregate(e)) return;
  if (e.kind == Expr::Kind::Column) {
    int index = ResolveColumn(e, scope);
    if (std::find(groups.begin(), groups.end(), index) == groups.end())
      throw SqlError(Msg::NotInGroupBy, QualifiedColumnName(scope, static_cast<size_t>(index)));
    return;
  }
  for (const Expr& argument : e.args) CheckGrouped(argument, groups, scope);
}

CollationRule RuleFor(const Expr& argument, const TableScope& scope, const ExecutionContext& context) {
  if (argument.kind == Expr::Kind::Column) {
    const ColumnDef& column = scope.table.columns[static_cast<size_t>(ResolveColumn(argument, scope))];
    if (IsText(column.type.type)) return column.collation.rule;
  }
  return context.session.Current().collation.rule;
}

}  // namespace

bool NeedsGroupedSelect(const SelectStatement& s) {
  if (s.having) return true;
  const bool grouped = !s.groupBy.empty();
  for (const SelectItem& item : s.items) {
    if (item.star) continue;
    if (item.expr.kind != Expr::Kind::CountStar && ContainsAggregate(item.expr)) return true;
    if (grouped && item.expr.kind != Expr::Kind::Column && item.expr.kind != Expr::Kind::CountStar &&
        RefersToColumn(item.expr))
      return true;
  }
  for (const OrderItem& order : s.orderBy)
    if (ContainsAggregate(order.expr)) return true;
  return grouped && s.where && !TranslatesToSql(*s.where);
}

std::unique_ptr<BoundGroupedSelect> BindGroupedSelect(ExecutionContext& context, const SelectStatement& s,
                                                      std::unique_ptr<BoundFrom> from, bool check) {
  auto bound = std::make_unique<BoundGroupedSelect>();
  bound->statement = &s;
  bound->from = std::move(from);
  const BoundFrom& source = *bound->from;
  const TableScope scope = source.Scope();
  for (const Expr& group : s.groupBy) {
    if (group.kind != Expr::Kind::Column) throw SqlError(Msg::GroupByWithoutColumn);
    bound->groups.push_back(ResolveColumn(group, scope));
  }
  std::vector<const Expr*> aggregates;
  for (const SelectItem& item : s.items) {
    if (item.star) throw SqlError(Msg::NotInGroupBy, QualifiedColumnName(scope, 0));
    CollectAggregates(item.expr, aggregates);
    CheckGrouped(item.expr, bound->groups, scope);
  }
  if (s.having) {
    CollectAggregates(*s.having, aggregates);
    CheckGrouped(*s.having, bound->groups, scope);
  }
  for (const OrderItem& order : s.orderBy) CollectAggregates(order.expr, aggregates);
  for (const Expr* aggregate : aggregates) {
    bool star = aggregate->kind == Expr::Kind::CountStar;
    if (!star && aggregate->args.size() != 1) throw SqlError(Msg::FunctionRequiresArguments, aggregate->written, 1);
    TypedValue argument = star ? TypedValue{} : TypeOfExpression(aggregate->args[0], context, &scope);
    bound->accumulators.emplace_back(*aggregate, AggregateType(*aggregate, argument),
                                     star ? CollationRule::CodePoint : RuleFor(aggregate->args[0], scope, context));
  }
  if (source.where && !TranslatesToSql(*source.where)) bound->filter = source.where;
  for (const SelectItem& item : s.items) {
    ColumnInfo info;
    info.type = TypeOfExpression(item.expr, context, &scope).type;
    info.name = item.alias.value_or(item.expr.kind == Expr::Kind::Column ? item.expr.name : u"");
    if (item.expr.kind == Expr::Kind::Column && IsText(info.type.type))
      info.collation = scope.table.columns[static_cast<size_t>(ResolveColumn(item.expr, scope))].collation.name;
    bound->columns.push_back(std::move(info));
  }
  if (check) return bound;
  DescribeCollations(bound->columns, source.resolved.database->collation);
  if (context.session.options.fmtOnly) return bound;  // described, never read
  // Every stored column, sorted by the grouped ones so that a group's rows come together.
  const TableDef& table = scope.table;
  bound->sql = "SELECT ";
  for (size_t i = 0; i < table.columns.size(); ++i) bound->sql += (i ? ", " : "") + table.columns[i].physical;
  bound->sql += " FROM " + table.physical;
  bound->binds = source.binds;
  if (source.where && !bound->filter)
    bound->sql += " WHERE " + TranslateCondition(*source.where, scope, context, bound->binds);
  for (size_t k = 0; k < bound->groups.size(); ++k)
    bound->sql += (k ? ", " : " ORDER BY ") + ColumnOperand(table.columns[static_cast<size_t>(bound->groups[k])]);
  return bound;
}

}  // namespace quillmoor::server
