// A SELECT bound: what it reads, each column it returns with its type, its
// constants computed, and the SQLite statement that feeds it with the values
// bound to that statement's markers. RunSelect streams it to the client.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/Aggregates.h"
#include "server/engine/Ast.h"
#include "server/engine/BoundFrom.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// One column of the row set: a stored column, the count, a constant, or an
// expression computed from each row's stored columns.
struct SelectOutput {
  enum class Kind { Stored, Count, Constant, Computed } kind;
  int column = -1;  // Stored: index into the table; its place in the SQLite result follows
  int resultIndex = -1;
  Value constant;
  const Expr* expr = nullptr;  // Computed
};

// What one ORDER BY item sorts by when the rows are sorted here: a select
// output (by its place) or a stored column (an index into the table).
struct SortKey {
  bool output = false;
  int index = -1;
  bool descending = false;
};

struct BoundSelect {
  const SelectStatement* statement = nullptr;
  std::unique_ptr<BoundFrom> from;  // nullptr: a select of constants
  std::vector<SelectOutput> outputs;
  std::vector<ColumnInfo> columns;  // as the row set describes them
  // GROUP BY's columns (indexes into the table); a DISTINCT select without
  // one groups by its stored columns. Groups form under the columns'
  // collations, so N'B' and N'b' are one group under a case-insensitive one.
  std::vector<int> groupColumns;
  bool aggregate = false;
  // Computed outputs and a WHERE tested here read every stored column, from
  // rowStart on in the SQLite result; a plain select reads only its own.
  bool readsRow = false;
  int rowStart = -1;
  const Expr* filter = nullptr;  // what rows must meet that SQLite cannot test
  // DISTINCT over computed outputs: the rows are told apart here, after
  // they are computed, instead of by SQLite's grouping.
  bool distinctHere = false;
  // A select of constants: whether its WHERE holds (one row or none).
  bool constantsHold = true;
  std::string sql;
  std::vector<Value> binds;
  std::optional<int64_t> limit;  // TOP or SET ROWCOUNT, counted here when the filter or the sort is
  // ORDER BY a computed output (by its alias or place): every row is read,
  // then sorted here by these keys in order, then limited.
  std::vector<SortKey> sortHere;

  bool Grouped() const { return aggregate || !groupColumns.empty(); }
  bool InGroup(int column) const;
};

// A SELECT whose aggregates and groups are computed here (NeedsGroupedSelect).
struct BoundGroupedSelect {
  const SelectStatement* statement = nullptr;
  std::unique_ptr<BoundFrom> from;
  std::vector<int> groups;  // GROUP BY's columns (indexes into the table)
  // One for each aggregate the select list, HAVING and ORDER BY ask for, in
  // order, as each group starts.
  std::vector<Accumulator> accumulators;
  const Expr* filter = nullptr;  // what rows must meet that SQLite cannot test
  std::vector<ColumnInfo> columns;
  // Every stored column, in the order of the groups.
  std::string sql;
  std::vector<Value> binds;
};

// Whether a SELECT's aggregates or groups are computed here rather than by
// SQLite: aggregates over expressions, HAVING, groups with computed outputs
// or with a WHERE tested row by row.
bool NeedsGroupedSelect(const SelectStatement& statement);

// Binds a grouped select over its bound FROM; check: only what is refused
// before any row is read, with no statement made for SQLite.
std::unique_ptr<BoundGroupedSelect> BindGroupedSelect(ExecutionContext& context, const SelectStatement& statement,
                                                      std::unique_ptr<BoundFrom> from, bool check);

// Describes the row set, reads the rows group by group and sends a row for
// each group HAVING keeps, in ORDER BY's order; the rows sent.
int64_t RunGroupedSelect(ExecutionContext& context, const BoundGroupedSelect& bound);

// Binds a SELECT that returns a row set; from is its bound FROM clause
// (nullptr when it has none).
std::unique_ptr<BoundSelect> BindSelect(ExecutionContext& context, const SelectStatement& statement,
                                        std::unique_ptr<BoundFrom> from);

// Checks, before its batch runs, what SQL Server refuses when it compiles a
// SELECT over tables that exist: the select list against GROUP BY and the
// aggregates (8120, 130, 8117), ORDER BY (108, 145, 408, 8127). from holds
// the shapes of its tables; no rows are read and no value is computed.
void CheckSelectBinding(ExecutionContext& context, const SelectStatement& statement, std::unique_ptr<BoundFrom> from);

// Describes the row set and sends its rows; the rows sent.
int64_t RunSelect(ExecutionContext& context, const BoundSelect& bound);

}  // namespace quillmoor::server
