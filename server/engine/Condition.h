// WHERE clauses as SQLite SQL over a table's stored columns.
#pragma once

#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Execution.h"
#include "server/engine/Schema.h"

namespace quillmoor::server {

// One table of a FROM clause with joins: the name it was given and where its
// columns sit in the scope's table.
struct ScopeSource {
  std::u16string name;   // the table's own name
  std::u16string alias;  // empty: none; once given, the only name the table is known by
  size_t first = 0;      // its first column in TableScope::table
  size_t count = 0;

  // The name columns are qualified with: the alias, or else the table's name.
  const std::u16string& Exposed() const { return alias.empty() ? name : alias; }
};

// The table a statement reads, with the alias it was given. A join reads its
// tables' columns side by side, as one table, and names its tables in sources.
struct TableScope {
  const TableDef& table;
  std::u16string alias;
  const std::vector<ScopeSource>* sources = nullptr;  // a join's tables; nullptr: table alone
};

// The index of the column an expression names; 207 for an unknown column,
// 4104 for a qualifier that is neither the table nor its alias, 209 for a
// name that more than one table of a join has.
int ResolveColumn(const Expr& column, const TableScope& scope);

// The table of a join that holds the column (by index); nullptr for a table alone.
const ScopeSource* SourceOf(const TableScope& scope, size_t column);

// table.column, as SQL Server names a column in its messages (the alias for
// a table of a join that has one).
std::u16string QualifiedColumnName(const TableScope& scope, size_t column);

// The SQLite form of a condition. Constants are converted to the type of the
// column they meet and appended to binds in order of their ? markers; texts
// compare under the column's collation.
std::string TranslateCondition(const Expr& condition, const TableScope& scope, const ExecutionContext& context,
                               std::vector<Value>& binds);

// Whether a condition over constants only (IF, SELECT without FROM) holds;
// a comparison with NULL holds neither way.
bool ConstantConditionHolds(const Expr& condition, const ExecutionContext& context);

// Whether TranslateCondition can give SQLite the whole condition: columns
// compared with columns or constants. Otherwise the condition is tested row
// by row (Truth).
bool TranslatesToSql(const Expr& condition);

// The stored column as a sort or comparison operand (texts under their collation).
std::string ColumnOperand(const ColumnDef& column);

}  // namespace quillmoor::server
