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

// The parameter of that name (without '@', compared without regard to case).
const Parameter* FindParameter(const std::vector<Parameter>& parameters, std::u16string_view name);

// The @@VERSION text.
std::u16string VersionText();

}  // namespace quillmoor::server
