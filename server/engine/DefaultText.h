// The text SQL Server keeps for a DEFAULT's expression, which the catalogue
// shows (sys.default_constraints.definition, INFORMATION_SCHEMA.COLUMNS'
// COLUMN_DEFAULT, sp_columns' COLUMN_DEF) and from which the value is
// computed again for each row: the expression written out in parentheses,
// each number in parentheses of its own, function names in lower case.
// DEFAULT 1 is ((1)), DEFAULT N'x' is (N'x'), DEFAULT GETDATE() is (getdate()).
#pragma once

#include <string>

#include "server/engine/Ast.h"

namespace quillmoor::server {

// Throws 128 for a column name (a default is computed without a row) and
// 137 for a variable (none is in scope when a row takes the default).
std::u16string DefaultDefinitionText(const Expr& value);

}  // namespace quillmoor::server
