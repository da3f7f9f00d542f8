// Values of expressions that need no table row: literals, @parameters,
// @@globals and the built-in functions the server knows.
#pragma once

#include "server/engine/Ast.h"
#include "server/engine/Convert.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// Throws SqlError: 137 for an undeclared @name or unknown @@name, 207 for a
// column where no table is in scope, 195 for an unknown function.
TypedValue EvaluateConstant(const Expr& expr, const ExecutionContext& context);

}  // namespace quillmoor::server
