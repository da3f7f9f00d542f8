// The check a batch passes before any of it runs, as SQL Server compiles a
// whole batch first: a statement naming a missing column of an existing
// table (207), a type that cannot convert (257, 206), an undeclared @name
// (137) or an unknown function (195) keeps every statement of the batch from
// running. A table that does not exist yet is left to its statement (208 when
// it runs), so that the statements before it run, as SQL Server's deferred
// name resolution does.
#pragma once

#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// Throws the first SqlError the batch would meet when compiled, with the
// line of the statement it is in. Reads the catalogue of the session's
// current database (and of databases the names qualify); changes nothing.
void CheckBatch(ExecutionContext& context, const std::vector<Statement>& statements);

}  // namespace quillmoor::server
