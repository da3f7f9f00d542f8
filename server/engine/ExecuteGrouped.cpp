// SELECT with aggregates computed here: COUNT, SUM, MIN, MAX and AVG over
// expressions, GROUP BY with HAVING, and groups over rows this side tests.
// SQLite hands the rows sorted by the grouped columns (under their
// collations), so each group's rows come together and one group is kept at
// a time.
#include <algorithm>

#include "server/engine/Aggregates.h"
#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarErrors.h"
#include "server/engine/ScalarTypes.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr int kCancelPollRows = 256;

// Every aggregate the select list, HAVING and ORDER BY ask for, in order.
void CollectAggregates(const Expr& e, std::vector<const Expr*>& out) {
  if (IsAggregate(e)) {
    for (const Expr& argument : e.args)
      if (ContainsAggregate(argument)) throw errors::AggregateInsideAggregate();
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
      throw errors::NotInGroupBy(QualifiedColumnName(scope, static_cast<size_t>(index)));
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

struct GroupedRow {
  std::vector<Value> values;
  std::vector<TypedValue> keys;  // the ORDER BY values
};

class GroupedSelect {
 public:
  GroupedSelect(ExecutionContext& context, const SelectStatement& s, const BoundFrom& from)
      : c_(context), s_(s), from_(from), resolved_(from.resolved), scope_(from.Scope()) {}

  void Check() {
    Plan();
    Columns();
  }

  int64_t Run() {
    Plan();
    std::vector<ColumnInfo> columns = Columns();
    DescribeCollations(columns, resolved_.database->collation);
    c_.sink.RowSetBegin(columns);
    if (c_.session.options.fmtOnly) return 0;
    Scan();
    return Emit();
  }

 private:
  void Plan() {
    for (const Expr& group : s_.groupBy) {
      if (group.kind != Expr::Kind::Column) throw errors::GroupByWithoutColumn();
      groups_.push_back(ResolveColumn(group, scope_));
    }
    std::vector<const Expr*> aggregates;
    for (const SelectItem& item : s_.items) {
      if (item.star) throw errors::NotInGroupBy(QualifiedColumnName(scope_, 0));
      CollectAggregates(item.expr, aggregates);
      CheckGrouped(item.expr, groups_, scope_);
    }
    if (s_.having) {
      CollectAggregates(*s_.having, aggregates);
      CheckGrouped(*s_.having, groups_, scope_);
    }
    for (const OrderItem& order : s_.orderBy) CollectAggregates(order.expr, aggregates);
    for (const Expr* aggregate : aggregates) {
      bool star = aggregate->kind == Expr::Kind::CountStar;
      if (!star && aggregate->args.size() != 1) throw errors::ArgumentCount(aggregate->written, 1, 1);
      TypedValue argument = star ? TypedValue{} : TypeOfExpression(aggregate->args[0], c_, &scope_);
      accumulators_.emplace_back(*aggregate, AggregateType(*aggregate, argument),
                                 star ? CollationRule::CodePoint : RuleFor(aggregate->args[0], scope_, c_));
    }
    if (from_.where && !TranslatesToSql(*from_.where)) filter_ = from_.where;
  }

  std::vector<ColumnInfo> Columns() {
    std::vector<ColumnInfo> columns;
    for (const SelectItem& item : s_.items) {
      ColumnInfo info;
      info.type = TypeOfExpression(item.expr, c_, &scope_).type;
      info.name = item.alias.value_or(item.expr.kind == Expr::Kind::Column ? item.expr.name : u"");
      if (item.expr.kind == Expr::Kind::Column && IsText(info.type.type))
        info.collation = scope_.table.columns[static_cast<size_t>(ResolveColumn(item.expr, scope_))].collation.name;
      columns.push_back(std::move(info));
    }
    return columns;
  }

  bool SameGroup(const std::vector<Value>& row) const {
    for (int index : groups_) {
      const ColumnDef& column = scope_.table.columns[static_cast<size_t>(index)];
      const Value& a = row[static_cast<size_t>(index)];
      const Value& b = groupValues_[static_cast<size_t>(index)];
      if (IsNullValue(a) || IsNullValue(b)) {
        if (IsNullValue(a) != IsNullValue(b)) return false;
        continue;
      }
      CollationRule rule = IsText(column.type.type) ? column.collation.rule : CollationRule::CodePoint;
      if (CompareValues({a, column.type}, {b, column.type}, rule, c_) != 0) return false;
    }
    return true;
  }

  void Scan() {
    const TableDef& table = scope_.table;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < table.columns.size(); ++i) sql += (i ? ", " : "") + table.columns[i].physical;
    sql += " FROM " + table.physical;
    std::vector<Value> binds = from_.binds;
    if (from_.where && !filter_) sql += " WHERE " + TranslateCondition(*from_.where, scope_, c_, binds);
    for (size_t k = 0; k < groups_.size(); ++k)
      sql += (k ? ", " : " ORDER BY ") + ColumnOperand(table.columns[static_cast<size_t>(groups_[k])]);
    SqliteStatement query = resolved_.database->connection->Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), binds[i]);
    std::vector<Value> row(table.columns.size());
    groupValues_.assign(table.columns.size(), Value{});
    bool open = false;
    int64_t read = 0;
    while (query.Step()) {
      if (++read % kCancelPollRows == 0 && c_.sink.Cancelled()) return;
      for (size_t i = 0; i < table.columns.size(); ++i)
        ReadStored(query.handle(), static_cast<int>(i), table.columns[i].type.type, row[i]);
      RowContext current{scope_, row};
      if (filter_ && !Truth(*filter_, c_, &current).value_or(false)) continue;
      if (open && !SameGroup(row)) FinishGroup();
      if (!open || groupValues_.empty()) groupValues_ = row;
      open = true;
      for (Accumulator& accumulator : accumulators_) {
        if (accumulator.expr().kind == Expr::Kind::CountStar) accumulator.AddRow();
        else accumulator.Add(Evaluate(accumulator.expr().args[0], c_, &current), c_);
      }
    }
    // Without GROUP BY the whole table is one group, rows or none.
    if (open || groups_.empty()) FinishGroup();
  }

  void FinishGroup() {
    AggregateResults results;
    for (const Accumulator& accumulator : accumulators_) results.emplace_back(&accumulator.expr(), accumulator.Result());
    RowContext group{scope_, groupValues_, &results};
    bool keep = !s_.having || Truth(*s_.having, c_, &group).value_or(false);
    if (keep) {
      GroupedRow out;
      std::vector<TypedValue> typed;
      for (const SelectItem& item : s_.items) {
        typed.push_back(Evaluate(item.expr, c_, &group));
        out.values.push_back(typed.back().value);
      }
      for (const OrderItem& order : s_.orderBy) out.keys.push_back(SortKey(order.expr, typed, group));
      rows_.push_back(std::move(out));
    }
    for (Accumulator& accumulator : accumulators_)
      accumulator = Accumulator(accumulator.expr(), accumulator.Result().type, RuleOfAccumulator(accumulator));
    groupValues_.clear();
  }

  CollationRule RuleOfAccumulator(const Accumulator& accumulator) const {
    if (accumulator.expr().kind == Expr::Kind::CountStar) return CollationRule::CodePoint;
    return RuleFor(accumulator.expr().args[0], scope_, c_);
  }

  // ORDER BY a select-list position, an alias, or an expression of the group.
  TypedValue SortKey(const Expr& e, const std::vector<TypedValue>& outputs, const RowContext& group) {
    if (e.kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(e.value)) {
      int64_t position = std::get<int64_t>(e.value);
      if (position < 1 || position > static_cast<int64_t>(outputs.size()))
        throw errors::OrderByPositionOutOfRange(position);
      return outputs[static_cast<size_t>(position - 1)];
    }
    if (e.kind == Expr::Kind::Column && e.qualifier.empty())
      for (size_t i = 0; i < s_.items.size(); ++i)
        if (s_.items[i].alias && EqualsIgnoreCase(*s_.items[i].alias, e.name)) return outputs[i];
    return Evaluate(e, c_, &group);
  }

  int64_t Emit() {
    CollationRule rule = c_.session.Current().collation.rule;
    std::stable_sort(rows_.begin(), rows_.end(), [&](const GroupedRow& a, const GroupedRow& b) {
      for (size_t k = 0; k < s_.orderBy.size(); ++k) {
        const TypedValue& x = a.keys[k];
        const TypedValue& y = b.keys[k];
        int order = IsNullValue(x.value) ? (IsNullValue(y.value) ? 0 : -1)
                                          : IsNullValue(y.value) ? 1 : CompareValues(x, y, rule, c_).value_or(0);
        if (order != 0) return s_.orderBy[k].descending ? order > 0 : order < 0;
      }
      return false;
    });
    std::optional<int64_t> limit = s_.top;
    int64_t rowCountLimit = c_.session.options.rowCountLimit;
    if (rowCountLimit > 0 && (!limit || *limit > rowCountLimit)) limit = rowCountLimit;
    int64_t sent = 0;
    for (const GroupedRow& row : rows_) {
      if (limit && sent >= *limit) break;
      c_.sink.Row(row.values);
      ++sent;
    }
    return sent;
  }

  ExecutionContext& c_;
  const SelectStatement& s_;
  const BoundFrom& from_;
  const ResolvedTable& resolved_;
  const TableScope scope_;
  std::vector<int> groups_;
  std::vector<Accumulator> accumulators_;
  const Expr* filter_ = nullptr;
  std::vector<Value> groupValues_;
  std::vector<GroupedRow> rows_;
};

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

void CheckGroupedSelect(ExecutionContext& context, const SelectStatement& s, const BoundFrom& from) {
  GroupedSelect(context, s, from).Check();
}

StatementOutcome ExecuteGroupedSelect(ExecutionContext& context, const SelectStatement& s, const BoundFrom& from) {
  return StatementOutcome{GroupedSelect(context, s, from).Run()};
}

}  // namespace quillmoor::server
