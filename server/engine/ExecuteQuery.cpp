// SELECT: a bound select run, its rows streamed one by one as SQLite makes them.
#include <algorithm>

#include "server/engine/BoundSelect.h"
#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarTypes.h"
#include "server/engine/TypeStorage.h"

namespace quillmoor::server {

namespace {

constexpr int kCancelPollRows = 256;

// Reads the stored row, tests what SQLite left to this side and computes
// the expressions: false when the row does not qualify.
bool ComputeRow(ExecutionContext& context, const BoundSelect& bound, const TableScope& scope,
                const StoredRowReader& reader, sqlite3_stmt* handle, std::vector<Value>& stored,
                std::vector<Value>& row) {
  reader.Read(handle, stored);
  RowContext current{scope, stored};
  if (bound.filter && !Truth(*bound.filter, context, &current).value_or(false)) return false;
  for (size_t i = 0; i < bound.outputs.size(); ++i)
    if (bound.outputs[i].kind == SelectOutput::Kind::Computed)
      row[i] = Evaluate(*bound.outputs[i].expr, context, &current).value;
  return true;
}

// Whether a row equal to this one (NULLs equal, texts under the database's
// collation) has been sent already.
bool SentBefore(const ExecutionContext& context, const BoundSelect& bound, const std::vector<std::vector<Value>>& sent,
                const std::vector<Value>& row) {
  CollationRule rule = context.session.Current().collation.rule;
  for (const std::vector<Value>& earlier : sent) {
    bool same = true;
    for (size_t i = 0; i < row.size() && same; ++i) {
      bool aNull = std::holds_alternative<std::monostate>(row[i]);
      bool bNull = std::holds_alternative<std::monostate>(earlier[i]);
      if (aNull || bNull) same = aNull == bNull;
      else same = CompareValues({row[i], bound.columns[i].type}, {earlier[i], bound.columns[i].type}, rule, context) == 0;
    }
    if (same) return true;
  }
  return false;
}

SqliteConnection& ConnectionOf(const BoundSelect& bound) { return *bound.from->resolved.database->connection; }

// Every stored column of the table, as ComputeRow reads them.
StoredRowReader WholeRowReader(const BoundSelect& bound, const TableScope& scope) {
  return StoredRowReader::OfColumns(scope.table.columns, bound.rowStart);
}

// The outputs that are stored columns, each into its place in the row sent.
StoredRowReader StoredOutputsReader(const BoundSelect& bound, const TableScope& scope) {
  StoredRowReader reader;
  for (size_t i = 0; i < bound.outputs.size(); ++i) {
    const SelectOutput& output = bound.outputs[i];
    if (output.kind == SelectOutput::Kind::Stored)
      reader.Add(output.resultIndex, scope.table.columns[static_cast<size_t>(output.column)].type.type, i);
  }
  return reader;
}

void BindValues(SqliteStatement& query, const BoundSelect& bound) {
  for (size_t i = 0; i < bound.binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), bound.binds[i]);
}

// A COUNT(*) over rows this side tests: the rows are counted here.
int64_t CountFilteredRows(ExecutionContext& context, const BoundSelect& bound, const TableScope& scope) {
  SqliteStatement query = ConnectionOf(bound).Prepare(bound.sql);
  BindValues(query, bound);
  std::vector<Value> stored(scope.table.columns.size()), unused(bound.outputs.size());
  const StoredRowReader reader = WholeRowReader(bound, scope);
  int64_t count = 0;
  while (query.Step())
    if (ComputeRow(context, bound, scope, reader, query.handle(), stored, unused)) ++count;
  std::vector<Value> row(bound.outputs.size());
  for (size_t i = 0; i < bound.outputs.size(); ++i)
    row[i] = bound.outputs[i].kind == SelectOutput::Kind::Count ? Value{count} : bound.outputs[i].constant;
  context.sink.Row(row);
  return 1;
}

// A row kept to be sorted here, with the values of its ORDER BY keys.
struct SortedRow {
  std::vector<Value> values;
  std::vector<TypedValue> keys;
};

std::vector<TypedValue> SortValues(const BoundSelect& bound, const TableScope& scope, const std::vector<Value>& stored,
                                   const std::vector<Value>& row) {
  std::vector<TypedValue> keys;
  for (const SortKey& key : bound.sortHere) {
    const size_t i = static_cast<size_t>(key.index);
    keys.push_back(key.output ? TypedValue{row[i], bound.columns[i].type} : TypedValue{stored[i], scope.table.columns[i].type});
  }
  return keys;
}

// Sorts the kept rows by their keys (NULL first, texts under their
// collation; equal rows keep SQLite's order), then sends them up to the
// limit; the rows sent.
int64_t SendSorted(ExecutionContext& context, const BoundSelect& bound, const TableScope& scope,
                   std::vector<SortedRow>& rows) {
  const CollationRule database = context.session.Current().collation.rule;
  std::vector<CollationRule> rules;
  for (const SortKey& key : bound.sortHere) {
    const ColumnDef* column = key.output ? nullptr : &scope.table.columns[static_cast<size_t>(key.index)];
    rules.push_back(column && IsText(column->type.type) ? column->collation.rule : database);
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const SortedRow& a, const SortedRow& b) {
    for (size_t k = 0; k < rules.size(); ++k) {
      const TypedValue& x = a.keys[k];
      const TypedValue& y = b.keys[k];
      int order = IsNullValue(x.value) ? (IsNullValue(y.value) ? 0 : -1)
                                        : IsNullValue(y.value) ? 1 : CompareValues(x, y, rules[k], context).value_or(0);
      if (order != 0) return bound.sortHere[k].descending ? order > 0 : order < 0;
    }
    return false;
  });
  int64_t sent = 0;
  for (const SortedRow& row : rows) {
    if (bound.limit && sent >= *bound.limit) break;
    context.sink.Row(row.values);
    ++sent;
  }
  return sent;
}

// Hands the rows to the sink as SQLite produces them, one reused row vector
// for the whole set. The limit counts the rows sent when rows are tested here.
int64_t StreamRows(ExecutionContext& context, const BoundSelect& bound) {
  const TableScope scope = bound.from->Scope();
  if (bound.aggregate && bound.filter) return CountFilteredRows(context, bound, scope);
  SqliteStatement query = ConnectionOf(bound).Prepare(bound.sql);
  BindValues(query, bound);
  const std::vector<SelectOutput>& outputs = bound.outputs;
  std::vector<Value> row(outputs.size());
  std::vector<size_t> countOutputs;
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].kind == SelectOutput::Kind::Constant) row[i] = outputs[i].constant;
    if (outputs[i].kind == SelectOutput::Kind::Count) countOutputs.push_back(i);
  }
  const StoredRowReader storedOutputs = StoredOutputsReader(bound, scope);
  const StoredRowReader wholeRow = bound.readsRow ? WholeRowReader(bound, scope) : StoredRowReader{};
  const std::optional<int64_t>& limit = bound.limit;
  int64_t count = 0;
  sqlite3_stmt* handle = query.handle();
  std::vector<Value> rowValues(bound.readsRow ? scope.table.columns.size() : 0);
  std::vector<std::vector<Value>> sent;  // distinctHere: the rows sent so far
  const bool sortHere = !bound.sortHere.empty();
  std::vector<SortedRow> kept;  // sortHere: every row, sorted and sent at the end
  while ((sortHere || !limit || count < *limit) && query.Step()) {
    if (bound.readsRow && !ComputeRow(context, bound, scope, wholeRow, handle, rowValues, row)) continue;
    storedOutputs.Read(handle, row);
    for (size_t i : countOutputs)
      row[i] = static_cast<int64_t>(sqlite3_column_int64(handle, outputs[i].resultIndex));
    if (bound.distinctHere) {
      if (SentBefore(context, bound, sent, row)) continue;
      sent.push_back(row);
    }
    if (sortHere) {
      kept.push_back({row, SortValues(bound, scope, rowValues, row)});
      if (kept.size() % kCancelPollRows == 0 && context.sink.Cancelled()) return 0;
      continue;
    }
    context.sink.Row(row);
    ++count;
    if (count % kCancelPollRows == 0 && context.sink.Cancelled()) break;
  }
  return sortHere ? SendSorted(context, bound, scope, kept) : count;
}

// A select of constants is one row, or none when its WHERE does not hold.
int64_t SendConstants(ExecutionContext& context, const BoundSelect& bound) {
  bool emit = bound.constantsHold && !context.session.options.fmtOnly && bound.statement->top.value_or(1) > 0;
  if (!emit) return 0;
  std::vector<Value> row;
  for (const SelectOutput& output : bound.outputs) row.push_back(output.constant);
  context.sink.Row(row);
  return 1;
}

}  // namespace

void DescribeCollations(std::vector<ColumnInfo>& columns, const Collation& database) {
  for (ColumnInfo& column : columns)
    if (IsText(column.type.type) && column.collation.empty()) column.collation = database.name;
}

int64_t RunSelect(ExecutionContext& context, const BoundSelect& bound) {
  context.sink.RowSetBegin(bound.columns);
  if (!bound.from) return SendConstants(context, bound);
  if (context.session.options.fmtOnly) return 0;
  return StreamRows(context, bound);
}

StatementOutcome ExecuteSelect(ExecutionContext& context, const SelectStatement& s) {
  for (const SelectItem& item : s.items)
    if (item.assignTo) return ExecuteSelectAssignment(context, s);
  std::unique_ptr<BoundFrom> from;
  if (s.from) {
    if (s.top && *s.top < 0) throw SqlError(Msg::InvalidTopCount);
    from = BindFrom(context, s);
    if (NeedsGroupedSelect(s))
      return StatementOutcome{RunGroupedSelect(context, *BindGroupedSelect(context, s, std::move(from), false))};
  }
  std::unique_ptr<BoundSelect> bound = BindSelect(context, s, std::move(from));
  return StatementOutcome{RunSelect(context, *bound)};
}

}  // namespace quillmoor::server
