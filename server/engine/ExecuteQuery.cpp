// SELECT: constant selects, and reads of one table streamed row by row.
#include <algorithm>

#include "server/engine/CatalogViews.h"
#include "server/engine/Condition.h"
#include "server/engine/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/Text.h"

namespace quillmoor::server {

namespace {

constexpr int kCancelPollRows = 256;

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

StatementOutcome SelectConstants(ExecutionContext& context, const SelectStatement& s) {
  if (s.items.size() > kMaxSelectColumns) throw errors::TooManySelectItems();
  std::vector<ColumnInfo> columns;
  std::vector<Value> row;
  for (const SelectItem& item : s.items) {
    if (item.star) throw errors::TableRequired();
    TypedValue value = EvaluateConstant(item.expr, context);
    columns.push_back(item.expr.kind == Expr::Kind::CountStar ? CountColumn(item) : ExpressionColumn(item, value));
    row.push_back(std::move(value.value));
  }
  // A WHERE without a table can only test constants; a false one still
  // describes the columns, with no row.
  bool holds = !s.where || ConstantConditionHolds(*s.where, context);
  context.sink.RowSetBegin(columns);
  bool emit = holds && !context.session.options.fmtOnly && s.top.value_or(1) > 0;
  if (emit) context.sink.Row(row);
  return StatementOutcome{emit ? 1 : 0};
}

// One column of the row set: a stored column, the count, or a constant.
struct Output {
  enum class Kind { Stored, Count, Constant } kind;
  int column = -1;  // Stored: index into the table; its place in the SQLite result follows
  int resultIndex = -1;
  Value constant;
};

ColumnInfo StoredColumn(const ResolvedTable& resolved, const ColumnDef& column,
                        const std::optional<std::u16string>& alias) {
  const TableDef& table = resolved.table;
  ColumnInfo info;
  info.name = alias.value_or(column.name);
  info.type = column.type;
  info.nullable = column.nullable;
  info.identity = column.identity;
  info.key = column.keyOrdinal > 0;
  info.baseTable = table.name;
  info.baseColumn = column.name;
  return info;
}

// What a SELECT over a table returns, column by column, and the SQLite
// select list that feeds it.
struct SelectPlan {
  std::vector<Output> outputs;
  std::vector<ColumnInfo> columns;
  std::string list;
  int resultColumns = 0;
  bool aggregate = false;
  // GROUP BY's columns (indexes into the table); a DISTINCT select without
  // one groups by its stored columns. Groups form under the columns'
  // collations, so N'B' and N'b' are one group under a case-insensitive one.
  std::vector<int> groupColumns;

  bool Grouped() const { return aggregate || !groupColumns.empty(); }
  bool InGroup(int column) const {
    return std::find(groupColumns.begin(), groupColumns.end(), column) != groupColumns.end();
  }

  int AddResult(const std::string& expression) {
    if (resultColumns++) list += ", ";
    list += expression;
    return resultColumns - 1;
  }
};

SelectPlan PlanOutputs(ExecutionContext& context, const SelectStatement& s, const ResolvedTable& resolved,
                       const TableScope& scope) {
  const TableDef& table = resolved.table;
  SelectPlan plan;
  for (const SelectItem& item : s.items) {
    if (plan.columns.size() > kMaxSelectColumns) throw errors::TooManySelectItems();
    if (item.star) {
      if (!item.starQualifier.empty() && !EqualsIgnoreCase(item.starQualifier, table.name) &&
          !EqualsIgnoreCase(item.starQualifier, s.alias))
        throw errors::UnboundIdentifier(item.starQualifier);
      for (size_t i = 0; i < table.columns.size(); ++i) {
        plan.outputs.push_back({Output::Kind::Stored, static_cast<int>(i), plan.AddResult(table.columns[i].physical), {}});
        plan.columns.push_back(StoredColumn(resolved, table.columns[i], std::nullopt));
      }
    } else if (item.expr.kind == Expr::Kind::Column) {
      int index = ResolveColumn(item.expr, scope);
      const ColumnDef& column = table.columns[static_cast<size_t>(index)];
      plan.outputs.push_back({Output::Kind::Stored, index, plan.AddResult(column.physical), {}});
      plan.columns.push_back(StoredColumn(resolved, column, item.alias));
    } else if (item.expr.kind == Expr::Kind::CountStar) {
      plan.aggregate = true;
      plan.outputs.push_back({Output::Kind::Count, -1, plan.AddResult("count(*)"), {}});
      plan.columns.push_back(CountColumn(item));
    } else {
      TypedValue value = EvaluateConstant(item.expr, context);
      plan.columns.push_back(ExpressionColumn(item, value));
      plan.outputs.push_back({Output::Kind::Constant, -1, -1, std::move(value.value)});
    }
  }
  if (plan.columns.size() > kMaxSelectColumns) throw errors::TooManySelectItems();
  for (const Expr& group : s.groupBy) {
    if (group.kind != Expr::Kind::Column) throw errors::GroupByWithoutColumn();
    plan.groupColumns.push_back(ResolveColumn(group, scope));
  }
  if (plan.Grouped())
    for (const Output& output : plan.outputs)
      if (output.kind == Output::Kind::Stored && !plan.InGroup(output.column))
        throw errors::NotInGroupBy(table.name + u"." + table.columns[static_cast<size_t>(output.column)].name);
  if (s.distinct && !plan.Grouped())
    for (const Output& output : plan.outputs)
      if (output.kind == Output::Kind::Stored && !plan.InGroup(output.column))
        plan.groupColumns.push_back(output.column);
  // SQLite needs something to select even when every output is a constant.
  if (plan.resultColumns == 0) plan.AddResult("1");
  return plan;
}

// The stored column an ORDER BY item sorts by: a select-list position, an
// alias or a column; nullptr for a constant, which sorts nothing.
const ColumnDef* SortColumn(ExecutionContext& context, const SelectStatement& s, const SelectPlan& plan,
                            const TableScope& scope, size_t k) {
  const TableDef& table = scope.table;
  const Expr& expr = s.orderBy[k].expr;
  if (expr.kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(expr.value)) {
    int64_t position = std::get<int64_t>(expr.value);
    if (position < 1 || position > static_cast<int64_t>(plan.outputs.size()))
      throw errors::OrderByPositionOutOfRange(position);
    const Output& output = plan.outputs[static_cast<size_t>(position - 1)];
    return output.kind == Output::Kind::Stored ? &table.columns[static_cast<size_t>(output.column)] : nullptr;
  }
  if (expr.kind == Expr::Kind::Literal) throw errors::ConstantInOrderBy(static_cast<int>(k + 1));
  if (expr.kind != Expr::Kind::Column) {
    EvaluateConstant(expr, context);  // a constant sorts nothing, but must be valid
    return nullptr;
  }
  const ColumnDef* column = nullptr;
  // A select-list alias wins over a column of the same name.
  for (size_t i = 0; i < s.items.size() && !column && expr.qualifier.empty(); ++i)
    if (s.items[i].alias && EqualsIgnoreCase(*s.items[i].alias, expr.name) &&
        s.items[i].expr.kind == Expr::Kind::Column)
      column = &table.columns[static_cast<size_t>(ResolveColumn(s.items[i].expr, scope))];
  if (!column) column = &table.columns[static_cast<size_t>(ResolveColumn(expr, scope))];
  int index = static_cast<int>(column - table.columns.data());
  if (s.distinct && !plan.aggregate && !plan.InGroup(index)) throw errors::OrderByNotInDistinct();
  if (plan.Grouped() && !plan.InGroup(index)) throw errors::OrderByNotInGroupBy(table.name, column->name);
  return column;
}

std::string GroupByClause(const SelectPlan& plan, const TableDef& table) {
  std::string clause;
  for (int column : plan.groupColumns) {
    clause += clause.empty() ? " GROUP BY " : ", ";
    clause += ColumnOperand(table.columns[static_cast<size_t>(column)]);
  }
  return clause;
}

std::string OrderByClause(ExecutionContext& context, const SelectStatement& s, const SelectPlan& plan,
                          const TableScope& scope) {
  std::string clause;
  for (size_t k = 0; k < s.orderBy.size(); ++k) {
    const ColumnDef* column = SortColumn(context, s, plan, scope, k);
    if (!column) continue;
    clause += clause.empty() ? " ORDER BY " : ", ";
    clause += ColumnOperand(*column) + (s.orderBy[k].descending ? " DESC" : "");
  }
  return clause;
}

// Hands the rows to the sink as SQLite produces them, one reused row vector
// for the whole set.
int64_t StreamRows(ExecutionContext& context, const ResolvedTable& resolved, const SelectPlan& plan,
                   const std::string& sql, const std::vector<Value>& binds) {
  SqliteStatement query = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), binds[i]);
  const std::vector<Output>& outputs = plan.outputs;
  const std::vector<ColumnDef>& stored = resolved.table.columns;
  std::vector<Value> row(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i].kind == Output::Kind::Constant) row[i] = outputs[i].constant;
  int64_t count = 0;
  sqlite3_stmt* handle = query.handle();
  while (query.Step()) {
    for (size_t i = 0; i < outputs.size(); ++i) {
      const Output& output = outputs[i];
      if (output.kind == Output::Kind::Stored)
        ReadStored(handle, output.resultIndex, stored[static_cast<size_t>(output.column)].type.type, row[i]);
      else if (output.kind == Output::Kind::Count)
        row[i] = static_cast<int64_t>(sqlite3_column_int64(handle, output.resultIndex));
    }
    context.sink.Row(row);
    ++count;
    if (count % kCancelPollRows == 0 && context.sink.Cancelled()) break;
  }
  return count;
}

}  // namespace

StatementOutcome ExecuteSelect(ExecutionContext& context, const SelectStatement& s) {
  if (!s.from) return SelectConstants(context, s);
  if (s.top && *s.top < 0) throw errors::InvalidTopCount();
  std::optional<ResolvedTable> view = ResolveCatalogView(context.session, *s.from);
  ResolvedTable resolved = view ? std::move(*view) : ResolveTable(context.session, *s.from);
  TableScope scope{resolved.table, s.alias};
  SelectPlan plan = PlanOutputs(context, s, resolved, scope);

  std::vector<Value> binds;
  // A DISTINCT list of constants only is one row.
  std::string sql = std::string(s.distinct && !plan.Grouped() ? "SELECT DISTINCT " : "SELECT ") + plan.list + " FROM " +
                    resolved.table.physical;
  if (s.where) sql += " WHERE " + TranslateCondition(*s.where, scope, context, binds);
  sql += GroupByClause(plan, resolved.table);
  sql += OrderByClause(context, s, plan, scope);
  std::optional<int64_t> limit = s.top;
  int64_t rowCountLimit = context.session.options.rowCountLimit;
  if (rowCountLimit > 0 && (!limit || *limit > rowCountLimit)) limit = rowCountLimit;
  if (limit) sql += " LIMIT " + std::to_string(*limit);

  context.sink.RowSetBegin(plan.columns);
  if (context.session.options.fmtOnly) return StatementOutcome{0};
  return StatementOutcome{StreamRows(context, resolved, plan, sql, binds)};
}

}  // namespace quillmoor::server
