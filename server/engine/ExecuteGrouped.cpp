// SELECT with aggregates computed here: COUNT, SUM, MIN, MAX and AVG over
// expressions, GROUP BY with HAVING, and groups over rows this side tests.
// SQLite hands the rows sorted by the grouped columns (under their
// collations), so each group's rows come together and one group is kept at
// a time.
#include <algorithm>

#include "server/engine/BoundSelect.h"
#include "server/common/Errors.h"
#include "server/engine/Executors.h"
#include "server/engine/Scalar.h"
#include "server/engine/ScalarTypes.h"
#include "server/engine/TypeStorage.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr int kCancelPollRows = 256;

struct GroupedRow {
  std::vector<Value> values;
  std::vector<TypedValue> keys;  // the ORDER BY values
};

// The run of one bound grouped select: the group being read, and the rows
// of the groups kept so far.
class GroupedRun {
 public:
  GroupedRun(ExecutionContext& context, const BoundGroupedSelect& bound)
      : c_(context), b_(bound), s_(*bound.statement), scope_(bound.from->Scope()), accumulators_(bound.accumulators) {}

  int64_t Run() {
    c_.sink.RowSetBegin(b_.columns);
    if (c_.session.options.fmtOnly) return 0;
    Scan();
    return Emit();
  }

 private:
  bool SameGroup(const std::vector<Value>& row) const {
    for (int index : b_.groups) {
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
    SqliteStatement query = b_.from->resolved.database->connection->Prepare(b_.sql);
    for (size_t i = 0; i < b_.binds.size(); ++i) BindStored(query, static_cast<int>(i + 1), b_.binds[i]);
    const StoredRowReader reader = StoredRowReader::OfColumns(table.columns, 0);
    std::vector<Value> row(table.columns.size());
    groupValues_.assign(table.columns.size(), Value{});
    bool open = false;
    int64_t read = 0;
    while (query.Step()) {
      if (++read % kCancelPollRows == 0 && c_.sink.Cancelled()) return;
      reader.Read(query.handle(), row);
      RowContext current{scope_, row};
      if (b_.filter && !Truth(*b_.filter, c_, &current).value_or(false)) continue;
      if (open && !SameGroup(row)) FinishGroup();
      if (!open || groupValues_.empty()) groupValues_ = row;
      open = true;
      for (Accumulator& accumulator : accumulators_) {
        if (accumulator.expr().kind == Expr::Kind::CountStar) accumulator.AddRow();
        else accumulator.Add(Evaluate(accumulator.expr().args[0], c_, &current), c_);
      }
    }
    // Without GROUP BY the whole table is one group, rows or none.
    if (open || b_.groups.empty()) FinishGroup();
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
    accumulators_ = b_.accumulators;
    groupValues_.clear();
  }

  // ORDER BY a select-list position, an alias, or an expression of the group.
  TypedValue SortKey(const Expr& e, const std::vector<TypedValue>& outputs, const RowContext& group) {
    if (e.kind == Expr::Kind::Literal && std::holds_alternative<int64_t>(e.value)) {
      int64_t position = std::get<int64_t>(e.value);
      if (position < 1 || position > static_cast<int64_t>(outputs.size()))
        throw SqlError(Msg::OrderByPositionOutOfRange, position);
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
  const BoundGroupedSelect& b_;
  const SelectStatement& s_;
  const TableScope scope_;
  std::vector<Accumulator> accumulators_;
  std::vector<Value> groupValues_;
  std::vector<GroupedRow> rows_;
};

}  // namespace

int64_t RunGroupedSelect(ExecutionContext& context, const BoundGroupedSelect& bound) {
  return GroupedRun(context, bound).Run();
}

}  // namespace quillmoor::server
