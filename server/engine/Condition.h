// WHERE clauses as SQLite SQL over a table's stored columns.
#pragma once

#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Execution.h"
#include "server/engine/Schema.h"

namespace quillmoor::server {

// The table a statement reads, with the alias it was given.
struct TableScope {
  const TableDef& table;
  std::u16string alias;
};

// The index of the column an expression names; 207 for an unknown column,
// 4104 for a qualifier that is neither the table nor its alias.
int ResolveColumn(const Expr& column, const TableScope& scope);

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
