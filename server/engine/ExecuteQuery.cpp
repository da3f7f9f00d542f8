// SELECT: constant selects, and reads of one table streamed row by row.
#include <algorithm>

#include "server/engine/CatalogViews.h"
#include "server/engine/Condition.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarErrors.h"
#include "server/common/Text.h"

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
  DescribeCollations(columns, context.session.Current().collation);
  context.sink.RowSetBegin(columns);
  bool emit = holds && !context.session.options.fmtOnly && s.top.value_or(1) > 0;
  if (emit) context.sink.Row(row);
  return StatementOutcome{emit ? 1 : 0};
}

// One column of the row set: a stored column, the count, a constant, or an
// expression computed from each row's stored columns.
struct Output {
  enum class Kind { Stored, Count, Constant, Computed } kind;
  int column = -1;  // Stored: index into the table; its place in the SQLite result follows
  int resultIndex = -1;
  Value constant;
  const Expr* expr = nullptr;  // Computed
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
  if (IsText(column.type.type)) info.collation = column.collation.name;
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
  // Computed outputs and a WHERE tested here read every stored column, from
  // rowStart on in the SQLite result; a plain select reads only its own.
  bool readsRow = false;
  int rowStart = -1;
  const Expr* filter = nullptr;  // the WHERE, when SQLite cannot test it
  // DISTINCT over computed outputs: the rows are told apart here, after
  // they are computed, instead of by SQLite's grouping.
  bool distinctHere = false;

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

// An expression over the columns of a grouped select may use only the
// grouped columns (8120 for the first other one).
void ComputedInGroup(const Expr& e, const SelectPlan& plan, const TableScope& scope) {
  if (e.kind == Expr::Kind::Column) {
    int index = ResolveColumn(e, scope);
    if (!plan.InGroup(index))
      throw errors::NotInGroupBy(scope.table.name + u"." + scope.table.columns[static_cast<size_t>(index)].name);
    return;
  }
  for (const Expr& argument : e.args) ComputedInGroup(argument, plan, scope);
}

SelectPlan PlanOutputs(ExecutionContext& context, const SelectStatement& s, const ResolvedTable& resolved,
                       const TableScope& scope) {
  const TableDef& table = resolved.table;
  SelectPlan plan;
  if (s.where && !TranslatesToSql(*s.where)) {
    plan.filter = &*s.where;
    plan.readsRow = true;
  }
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
      // Rows this side tests are counted here (CountFilteredRows).
      plan.outputs.push_back({Output::Kind::Count, -1, plan.AddResult(plan.filter ? "1" : "count(*)"), {}});
      plan.columns.push_back(CountColumn(item));
    } else if (RefersToColumn(item.expr)) {
      plan.readsRow = true;
      plan.columns.push_back(ExpressionColumn(item, TypeOfExpression(item.expr, context, &scope)));
      plan.outputs.push_back({Output::Kind::Computed, -1, -1, {}, &item.expr});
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
  if (plan.Grouped()) {
    for (const Output& output : plan.outputs) {
      if (output.kind == Output::Kind::Stored && !plan.InGroup(output.column))
        throw errors::NotInGroupBy(table.name + u"." + table.columns[static_cast<size_t>(output.column)].name);
      if (output.kind == Output::Kind::Computed) ComputedInGroup(*output.expr, plan, scope);
    }
  }
  if (s.distinct && !plan.Grouped()) {
    for (const Output& output : plan.outputs) {
      if (output.kind == Output::Kind::Stored && !plan.InGroup(output.column))
        plan.groupColumns.push_back(output.column);
      if (output.kind == Output::Kind::Computed) plan.distinctHere = true;
    }
  }
  if (plan.readsRow) {
    plan.rowStart = plan.resultColumns;
    for (const ColumnDef& column : table.columns) plan.AddResult(column.physical);
  }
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
  if (plan.distinctHere) return clause;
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

// Reads the stored row, tests the WHERE left to this side and computes the
// expressions: false when the row does not qualify.
bool ComputeRow(ExecutionContext& context, const SelectPlan& plan, const TableScope& scope, sqlite3_stmt* handle,
                std::vector<Value>& stored, std::vector<Value>& row) {
  const std::vector<ColumnDef>& columns = scope.table.columns;
  for (size_t i = 0; i < columns.size(); ++i)
    ReadStored(handle, plan.rowStart + static_cast<int>(i), columns[i].type.type, stored[i]);
  RowContext current{scope, stored};
  if (plan.filter && !Truth(*plan.filter, context, &current).value_or(false)) return false;
  for (size_t i = 0; i < plan.outputs.size(); ++i)
    if (plan.outputs[i].kind == Output::Kind::Computed) row[i] = Evaluate(*plan.outputs[i].expr, context, &current).value;
  return true;
}

// Whether a row equal to this one (NULLs equal, texts under the database's
// collation) has been sent already.
bool SentBefore(const ExecutionContext& context, const SelectPlan& plan, const std::vector<std::vector<Value>>& sent,
                const std::vector<Value>& row) {
  CollationRule rule = context.session.Current().collation.rule;
  for (const std::vector<Value>& earlier : sent) {
    bool same = true;
    for (size_t i = 0; i < row.size() && same; ++i) {
      bool aNull = std::holds_alternative<std::monostate>(row[i]);
      bool bNull = std::holds_alternative<std::monostate>(earlier[i]);
      if (aNull || bNull) same = aNull == bNull;
      else same = CompareValues({row[i], plan.columns[i].type}, {earlier[i], plan.columns[i].type}, rule, context) == 0;
    }
    if (same) return true;
  }
  return false;
}

// A COUNT(*) over a WHERE that SQLite cannot test: the rows are counted here.
int64_t CountFilteredRows(ExecutionContext& context, const ResolvedTable& resolved, const SelectPlan& plan,
                          const TableScope& scope, const std::string& sql, const std::vector<Value>& binds) {
  SqliteStatement query = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), binds[i]);
  std::vector<Value> stored(scope.table.columns.size()), unused(plan.outputs.size());
  int64_t count = 0;
  while (query.Step())
    if (ComputeRow(context, plan, scope, query.handle(), stored, unused)) ++count;
  std::vector<Value> row(plan.outputs.size());
  for (size_t i = 0; i < plan.outputs.size(); ++i)
    row[i] = plan.outputs[i].kind == Output::Kind::Count ? Value{count} : plan.outputs[i].constant;
  context.sink.Row(row);
  return 1;
}

// Hands the rows to the sink as SQLite produces them, one reused row vector
// for the whole set. limit counts the rows sent when the WHERE is tested here.
int64_t StreamRows(ExecutionContext& context, const ResolvedTable& resolved, const SelectPlan& plan,
                   const TableScope& scope, const std::string& sql, const std::vector<Value>& binds,
                   std::optional<int64_t> limit) {
  if (plan.aggregate && plan.filter) return CountFilteredRows(context, resolved, plan, scope, sql, binds);
  SqliteStatement query = resolved.database->connection->Prepare(sql);
  for (size_t i = 0; i < binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), binds[i]);
  const std::vector<Output>& outputs = plan.outputs;
  const std::vector<ColumnDef>& stored = resolved.table.columns;
  std::vector<Value> row(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i].kind == Output::Kind::Constant) row[i] = outputs[i].constant;
  int64_t count = 0;
  sqlite3_stmt* handle = query.handle();
  std::vector<Value> rowValues(plan.readsRow ? resolved.table.columns.size() : 0);
  std::vector<std::vector<Value>> sent;  // distinctHere: the rows sent so far
  while ((!limit || count < *limit) && query.Step()) {
    if (plan.readsRow && !ComputeRow(context, plan, scope, handle, rowValues, row)) continue;
    for (size_t i = 0; i < outputs.size(); ++i) {
      const Output& output = outputs[i];
      if (output.kind == Output::Kind::Stored)
        ReadStored(handle, output.resultIndex, stored[static_cast<size_t>(output.column)].type.type, row[i]);
      else if (output.kind == Output::Kind::Count)
        row[i] = static_cast<int64_t>(sqlite3_column_int64(handle, output.resultIndex));
    }
    if (plan.distinctHere) {
      if (SentBefore(context, plan, sent, row)) continue;
      sent.push_back(row);
    }
    context.sink.Row(row);
    ++count;
    if (count % kCancelPollRows == 0 && context.sink.Cancelled()) break;
  }
  return count;
}

}  // namespace

void DescribeCollations(std::vector<ColumnInfo>& columns, const Collation& database) {
  for (ColumnInfo& column : columns)
    if (IsText(column.type.type) && column.collation.empty()) column.collation = database.name;
}

StatementOutcome ExecuteSelect(ExecutionContext& context, const SelectStatement& s) {
  for (const SelectItem& item : s.items)
    if (item.assignTo) return ExecuteSelectAssignment(context, s);
  if (!s.from) return SelectConstants(context, s);
  if (s.top && *s.top < 0) throw errors::InvalidTopCount();
  std::optional<ResolvedTable> view = ResolveCatalogView(context.session, *s.from);
  ResolvedTable resolved = view ? std::move(*view) : ResolveTable(context.session, *s.from);
  TableScope scope{resolved.table, s.alias};
  if (NeedsGroupedSelect(s)) return ExecuteGroupedSelect(context, s, resolved, scope);
  SelectPlan plan = PlanOutputs(context, s, resolved, scope);

  std::vector<Value> binds;
  // A DISTINCT list of constants only is one row.
  std::string sql = std::string(s.distinct && !plan.Grouped() && !plan.distinctHere ? "SELECT DISTINCT " : "SELECT ") + plan.list + " FROM " +
                    resolved.table.physical;
  if (s.where && !plan.filter) sql += " WHERE " + TranslateCondition(*s.where, scope, context, binds);
  sql += GroupByClause(plan, resolved.table);
  sql += OrderByClause(context, s, plan, scope);
  std::optional<int64_t> limit = s.top;
  int64_t rowCountLimit = context.session.options.rowCountLimit;
  if (rowCountLimit > 0 && (!limit || *limit > rowCountLimit)) limit = rowCountLimit;
  if (limit && !plan.filter) sql += " LIMIT " + std::to_string(*limit);

  DescribeCollations(plan.columns, resolved.database->collation);
  context.sink.RowSetBegin(plan.columns);
  if (context.session.options.fmtOnly) return StatementOutcome{0};
  return StatementOutcome{StreamRows(context, resolved, plan, scope, sql, binds, limit)};
}

}  // namespace quillmoor::server
