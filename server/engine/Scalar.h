// Scalar expressions with SQL Server's typing: arithmetic, concatenation,
// CASE, CAST and CONVERT, the built-in functions, and the predicates (LIKE,
// IN, BETWEEN, comparisons) with three-valued logic. A constant expression
// needs no row; one over a table's columns is given the row it reads.
#pragma once

#include <optional>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Condition.h"
#include "server/engine/Convert.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// The results of a group's aggregates, by the expression that asks for each.
using AggregateResults = std::vector<std::pair<const Expr*, TypedValue>>;

// The stored values of one row of the table in scope, by column index; in a
// grouped select, a row of the group and the group's aggregate results.
struct RowContext {
  const TableScope& scope;
  const std::vector<Value>& values;
  const AggregateResults* aggregates = nullptr;
};

// The value and type of an expression; a column without a row is 207.
TypedValue Evaluate(const Expr& expr, const ExecutionContext& context, const RowContext* row);

// The type the expression has whatever its operands' values, found without
// computing any value (a column gives its declared type).
TypedValue TypeOfExpression(const Expr& expr, const ExecutionContext& context, const TableScope* scope);

// Whether a condition holds: nullopt when it is unknown (a NULL compared).
// An expression that is no condition is 4145.
std::optional<bool> Truth(const Expr& condition, const ExecutionContext& context, const RowContext* row);

// CAST and CONVERT: value converted explicitly to type, in a CONVERT style
// for dates (-1: none).
Value ConvertExplicitly(const TypedValue& value, const TypeDecl& type, int64_t style, DateOrder order);

// Whether an expression refers to a column anywhere inside it.
bool RefersToColumn(const Expr& expr);

// The order of two values as SQL Server compares them: both in the type of
// higher precedence, texts under rule; nullopt when either is NULL.
std::optional<int> CompareValues(const TypedValue& a, const TypedValue& b, CollationRule rule,
                                 const ExecutionContext& context);

}  // namespace quillmoor::server
