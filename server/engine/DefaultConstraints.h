// DEFAULT constraints as statements give them and rows take them: checked
// and named as SQL Server checks and names them when a table or column is
// made, and computed again from their kept text for each row that takes one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Execution.h"
#include "server/engine/Schema.h"

namespace quillmoor::server {

// The constraint a column definition's DEFAULT makes (nullopt without one):
// 8148 for two, 1754 on an IDENTITY column, 128 for a column name in it,
// 2714 for a name the database or the statement (namesTaken) already has.
// Its name is added to namesTaken.
std::optional<DefaultConstraint> ColumnDefault(ExecutionContext& context, const ColumnDefinition& column,
                                               std::u16string_view table, SqliteConnection& db,
                                               std::vector<std::u16string>& namesTaken);

// The constraint of DEFAULT ... FOR column, for a column of the table there is:
// 1752 for a missing or IDENTITY column, 1781 for one that has a default.
DefaultConstraint DefaultForColumn(ExecutionContext& context, const DefaultForColumnDefinition& definition,
                                   const TableDef& table, SqliteConnection& db, std::vector<std::u16string>& namesTaken);

// The expressions of the table's defaults, read once for a statement: one
// per column, nullopt where a column has none.
std::vector<std::optional<Expr>> DefaultExpressions(const TableDef& table);

// The value a column takes from its default (NULL without one), converted
// into the column as INSERT converts values.
Value DefaultValueFor(ExecutionContext& context, const std::optional<Expr>& expression, const ColumnDef& column,
                      const std::u16string& qualifiedTable, std::u16string_view operation);

}  // namespace quillmoor::server
