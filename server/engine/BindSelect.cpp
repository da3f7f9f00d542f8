// Binding a SELECT that returns a row set: its outputs resolved and typed,
// its constants computed, and the SQLite statement that feeds it.
#include <algorithm>

#include "server/engine/BoundSelect.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"
#include "server/common/Text.h"

namespace quillmoor::server {

bool BoundSelect::InGroup(int column) const {
  return std::find(groupColumns.begin(), groupColumns.end(), column) != groupColumns.end();
}

namespace {

// Binding to run the select computes its constants; binding to check it
// before its batch runs only types them, so that an error of a value (8134,
// 245) waits for the statement, as in SQL Server.
enum class Purpose { Run, Check };

TypedValue Constant(const Expr& e, ExecutionContext& context, Purpose purpose) {
  return purpose == Purpose::Run ? EvaluateConstant(e, context) : TypeOfExpression(e, context, nullptr);
}

ColumnInfo ExpressionColumn(const SelectItem& item, const TypedValue& value) {
  ColumnInfo info;
  info.name = item.alias.value_or(u"");
  info.type = value.type;
  info.nullable = true;
  return info;
}

// COUNT(*) is an INT that is never NULL.
ColumnInfo CountColumn(const SelectItem& item) {
  ColumnInfo info;
  info.name = item.alias.value_or(u"");
  info.type = TypeDecl{SqlType::Int, 0, 0};
  info.nullable = false;
  return info;
}

// A select without FROM: its values computed once, and whether its WHERE
// (which can only test constants) holds; a false one still describes the
// columns, with no row.
void BindConstants(ExecutionContext& context, const SelectStatement& s, BoundSelect& bound) {
  if (s.items.size() > kMaxSelectColumns) throw SqlError(Msg::TooManySelectItems);
  for (const SelectItem& item : s.items) {
    if (item.star) throw SqlError(Msg::TableRequired);
    TypedValue value = EvaluateConstant(item.expr, context);
    bound.columns.push_back(item.expr.kind == Expr::Kind::CountStar ? CountColumn(item) : ExpressionColumn(item, value));
    bound.outputs.push_back({SelectOutput::Kind::Constant, -1, -1, std::move(value.value)});
  }
  bound.constantsHold = !s.where || ConstantConditionHolds(*s.where, context);
}

ColumnInfo StoredColumn(const TableScope& scope, size_t index, const std::optional<std::u16string>& alias) {
  const ColumnDef& column = scope.table.columns[index];
  const ScopeSource* source = SourceOf(scope, index);
  ColumnInfo info;
  info.name = alias.value_or(column.name);
  info.type = column.type;
  info.nullable = column.nullable;
  info.identity = column.identity;
  info.key = column.keyOrdinal > 0;
  info.baseTable = source ? source->name : scope.table.name;
  info.baseColumn = column.name;
  if (IsText(column.type.type)) info.collation = column.collation.name;
  return info;
}

// The SQLite select list, one result column at a time.
class ResultList {
 public:
  int Add(const std::string& expression) {
    if (count_++) text_ += ", ";
    text_ += expression;
    return count_ - 1;
  }
  int Count() const { return count_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int count_ = 0;
};

// An expression over the columns of a grouped select may use only the
// grouped columns (8120 for the first other one).
void ComputedInGroup(const Expr& e, const BoundSelect& bound, const TableScope& scope) {
  if (e.kind == Expr::Kind::Column) {
    int index = ResolveColumn(e, scope);
    if (!bound.InGroup(index))
      throw SqlError(Msg::NotInGroupBy, QualifiedColumnName(scope, static_cast<size_t>(index)));
    return;
  }
  for (const Expr& argument : e.args) ComputedInGroup(argument, bound, scope);
}

// Whether a star item names this table: * names every one; t.* the table
// the name or alias t exposes (4104 when none does).
bool StarTakes(const SelectItem& item, const TableScope& scope, const ScopeSource* source) {
  if (item.starQualifier.empty()) return true;
  if (source) return EqualsIgnoreCase(item.starQualifier, source->Exposed());
  return EqualsIgnoreCase(item.starQualifier, scope.table.name) || EqualsIgnoreCase(item.starQualifier, scope.alias);
}

void BindStar(const SelectItem& item, const TableScope& scope, BoundSelect& bound, ResultList& list) {
  const TableDef& table = scope.table;
  bool any = false;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (!StarTakes(item, scope, SourceOf(scope, i))) continue;
    any = true;
    bound.outputs.push_back({SelectOutput::Kind::Stored, static_cast<int>(i), list.Add(table.columns[i].physical), {}});
    bound.columns.push_back(StoredColumn(scope, i, std::nullopt));
  }
  if (!any) throw SqlError(Msg::UnboundIdentifier, item.starQualifier);
}

void BindOutputs(ExecutionContext& context, const SelectStatement& s, const TableScope& scope, BoundSelect& bound,
                 ResultList& list, Purpose purpose) {
  const TableDef& table = scope.table;
  const Expr* where = bound.from->where;
  if (where && !TranslatesToSql(*where)) {
    bound.filter = where;
    bound.readsRow = true;
  }
  for (const SelectItem& item : s.items) {
    if (bound.columns.size() > kMaxSelectColumns) throw SqlError(Msg::TooManySelectItems);
    if (item.star) {
      BindStar(item, scope, bound, list);
    } else if (item.expr.kind == Expr::Kind::Column) {
      int index = ResolveColumn(item.expr, scope);
      bound.outputs.push_back({SelectOutput::Kind::Stored, index, list.Add(table.columns[static_cast<size_t>(index)].physical), {}});
      bound.columns.push_back(StoredColumn(scope, static_cast<size_t>(index), item.alias));
    } else if (item.expr.kind == Expr::Kind::CountStar) {
      bound.aggregate = true;
      // Rows this side tests are counted here (CountFilteredRows).
      bound.outputs.push_back({SelectOutput::Kind::Count, -1, list.Add(bound.filter ? "1" : "count(*)"), {}});
      bound.columns.push_back(CountColumn(item));
    } else if (RefersToColumn(item.expr)) {
      bound.readsRow = true;
      bound.columns.push_back(ExpressionColumn(item, TypeOfExpression(item.expr, context, &scope)));
      bound.outputs.push_back({SelectOutput::Kind::Computed, -1, -1, {}, &item.expr});
    } else {
      TypedValue value = Constant(item.expr, context, purpose);
      bound.columns.push_back(ExpressionColumn(item, value));
      bound.outputs.push_back({SelectOutput::Kind::Constant, -1, -1, std::move(value.value)});
    }
  }
  if (bound.columns.size() > kMaxSelectColumns) throw SqlError(Msg::TooManySelectItems);
}

void BindGroups(const SelectStatement& s, const TableScope& scope, BoundSelect& bound) {
  for (const Expr& group : s.groupBy) {
    if (group.kind != Expr::Kind::Column) throw SqlError(Msg::GroupByWithoutColumn);
    bound.groupColumns.push_back(ResolveColumn(group, scope));
  }
  if (bound.Grouped()) {
    for (const SelectOutput& output : bound.outputs) {
      if (output.kind == SelectOutput::Kind::Stored && !bound.InGroup(output.column))
        throw SqlError(Msg::NotInGroupBy, QualifiedColumnName(scope, static_cast<size_t>(output.column)));
      if (output.kind == SelectOutput::Kind::Computed) ComputedInGroup(*output.expr, bound, scope);
    }
  }
  if (s.distinct && !bound.Grouped()) {
    for (const SelectOutput& output : bound.outputs) {
      if (output.kind == SelectOutput::Kind::Stored && !bound.InGroup(output.column))
        bound.groupColumns.push_back(output.column);
      if (output.kind == SelectOutput::Kind::Computed) bound.distinctHere = true;
    }
  }
}

// The output at a select list's item with this alias (its first), or -1.
int AliasedOutput(const SelectStatement& s, const BoundSelect& bound, const Expr& expr) {
  if (expr.kind != Expr::Kind::Column || !expr.qualifier.empty()) return -1;
  for (const SelectItem& item : s.items) {
    if (!item.alias || !EqualsIgnoreCase(*item.alias, expr.name)) continue;
    for (size_t i = 0; i < bound.outputs.size(); ++i)
      if (bound.outputs[i].expr == &item.expr) return static_cast<int>(i);
  }
  return -1;
}

// What an ORDER BY item sorts by: a select-list position, an alias or a
// column. A computed output is sorted by here; a constant sorts nothing.
std::optional<SortKey> SortTarget(ExecutionContext& context, const SelectStatement& s, const BoundSelect& bound,
                                  const TableScope& scope, size_t k, Purpose purpose) {
  const Expr& expr = s.orderBy[k].expr;
  const bool descending = s.orderBy[k].descending;
  if (expr.kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(expr.value)) {
    int64_t position = std::get<int64_t>(expr.value);
    if (position < 1 || position > static_cast<int64_t>(bound.outputs.size()))
      throw SqlError(Msg::OrderByPositionOutOfRange, position);
    const SelectOutput& output = bound.outputs[static_cast<size_t>(position - 1)];
    if (output.kind == SelectOutput::Kind::Stored) return SortKey{false, output.column, descending};
    if (output.kind == SelectOutput::Kind::Computed) return SortKey{true, static_cast<int>(position - 1), descending};
    return std::nullopt;
  }
  if (expr.kind == Expr::Kind::Literal) throw SqlError(Msg::ConstantInOrderBy, static_cast<int>(k + 1));
  if (expr.kind != Expr::Kind::Column) {
    Constant(expr, context, purpose);  // a constant sorts nothing, but must be valid
    return std::nullopt;
  }
  int index = -1;
  // A select-list alias wins over a column of the same name.
  for (size_t i = 0; i < s.items.size() && index < 0 && expr.qualifier.empty(); ++i)
    if (s.items[i].alias && EqualsIgnoreCase(*s.items[i].alias, expr.name) &&
        s.items[i].expr.kind == Expr::Kind::Column)
      index = ResolveColumn(s.items[i].expr, scope);
  if (index < 0) {
    const int output = AliasedOutput(s, bound, expr);
    if (output >= 0 && bound.outputs[static_cast<size_t>(output)].kind == SelectOutput::Kind::Computed)
      return SortKey{true, output, descending};
    if (output >= 0) return std::nullopt;
  }
  if (index < 0) index = ResolveColumn(expr, scope);
  if (s.distinct && !bound.aggregate && !bound.InGroup(index)) throw SqlError(Msg::OrderByNotInDistinct);
  if (bound.Grouped() && !bound.InGroup(index)) {
    const ScopeSource* source = SourceOf(scope, static_cast<size_t>(index));
    throw SqlError(Msg::OrderByNotInGroupBy, source ? source->Exposed() : scope.table.name,
                   scope.table.columns[static_cast<size_t>(index)].name);
  }
  return SortKey{false, index, descending};
}

std::string GroupByClause(const BoundSelect& bound, const TableDef& table) {
  std::string clause;
  if (bound.distinctHere) return clause;
  for (int column : bound.groupColumns) {
    clause += clause.empty() ? " GROUP BY " : ", ";
    clause += ColumnOperand(table.columns[static_cast<size_t>(column)]);
  }
  return clause;
}

// SQLite's ORDER BY over stored columns; when an item sorts by a computed
// output, every key goes to bound.sortHere instead and SQLite sorts nothing.
std::string OrderByClause(ExecutionContext& context, const SelectStatement& s, BoundSelect& bound,
                          const TableScope& scope) {
  std::vector<SortKey> keys;
  bool computed = false;
  for (size_t k = 0; k < s.orderBy.size(); ++k) {
    if (const auto key = SortTarget(context, s, bound, scope, k, Purpose::Run)) {
      keys.push_back(*key);
      computed = computed || key->output;
    }
  }
  if (computed) {
    bound.sortHere = std::move(keys);
    return "";
  }
  std::string clause;
  for (const SortKey& key : keys) {
    clause += clause.empty() ? " ORDER BY " : ", ";
    clause += ColumnOperand(scope.table.columns[static_cast<size_t>(key.index)]) + (key.descending ? " DESC" : "");
  }
  return clause;
}

// The SQLite statement: the select list, FROM, the WHERE SQLite can test,
// grouping, order and the limit (counted here when rows are tested here).
void BindStatementText(ExecutionContext& context, const SelectStatement& s, const TableScope& scope,
                       BoundSelect& bound, ResultList& list) {
  if (bound.readsRow) {
    bound.rowStart = list.Count();
    for (const ColumnDef& column : scope.table.columns) list.Add(column.physical);
  }
  // SQLite needs something to select even when every output is a constant.
  if (list.Count() == 0) list.Add("1");
  const BoundFrom& from = *bound.from;
  bound.binds = from.binds;
  // A DISTINCT list of constants only is one row.
  bool distinct = s.distinct && !bound.Grouped() && !bound.distinctHere;
  bound.sql = std::string(distinct ? "SELECT DISTINCT " : "SELECT ") + list.Text() + " FROM " + from.resolved.table.physical;
  if (from.where && !bound.filter) bound.sql += " WHERE " + TranslateCondition(*from.where, scope, context, bound.binds);
  bound.sql += GroupByClause(bound, scope.table);
  bound.sql += OrderByClause(context, s, bound, scope);
  bound.limit = s.top;
  int64_t rowCountLimit = context.session.options.rowCountLimit;
  if (rowCountLimit > 0 && (!bound.limit || *bound.limit > rowCountLimit)) bound.limit = rowCountLimit;
  if (bound.limit && !bound.filter && bound.sortHere.empty()) bound.sql += " LIMIT " + std::to_string(*bound.limit);
}

}  // namespace

std::unique_ptr<BoundSelect> BindSelect(ExecutionContext& context, const SelectStatement& s,
                                        std::unique_ptr<BoundFrom> from) {
  auto bound = std::make_unique<BoundSelect>();
  bound->statement = &s;
  bound->from = std::move(from);
  if (!bound->from) {
    BindConstants(context, s, *bound);
    DescribeCollations(bound->columns, context.session.Current().collation);
    return bound;
  }
  const TableScope scope = bound->from->Scope();
  ResultList list;
  BindOutputs(context, s, scope, *bound, list, Purpose::Run);
  BindGroups(s, scope, *bound);
  BindStatementText(context, s, scope, *bound, list);
  DescribeCollations(bound->columns, bound->from->resolved.database->collation);
  return bound;
}

void CheckSelectBinding(ExecutionContext& context, const SelectStatement& s, std::unique_ptr<BoundFrom> from) {
  if (NeedsGroupedSelect(s)) {
    BindGroupedSelect(context, s, std::move(from), true);
    return;
  }
  BoundSelect bound;
  bound.statement = &s;
  bound.from = std::move(from);
  const TableScope scope = bound.from->Scope();
  ResultList list;
  BindOutputs(context, s, scope, bound, list, Purpose::Check);
  BindGroups(s, scope, bound);
  for (size_t k = 0; k < s.orderBy.size(); ++k) SortTarget(context, s, bound, scope, k, Purpose::Check);
}

}  // namespace quillmoor::server
