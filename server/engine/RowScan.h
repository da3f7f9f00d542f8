// Reading a table row by row for statements that compute over its columns
// (UPDATE ... SET n = n + 1, a WHERE with LIKE over a column, SELECT @v =
// column): every stored column and the rowid, the part of the condition that
// SQLite can test left to it, the rest tested here.
#pragma once

#include <functional>
#include <optional>

#include "server/engine/Scalar.h"
#include "server/engine/Session.h"

namespace quillmoor::server {

// Calls visit(rowid, row) for each row the condition (if any) holds for, in
// rowid order, until visit returns false; returns how many rows were
// visited. binds are the values of the table's own ? markers (a join's
// conditions); a join's rows have no rowid and come in SQLite's order.
int64_t ScanRows(const ExecutionContext& context, const ResolvedTable& resolved, const TableScope& scope,
                 const Expr* where, const std::vector<Value>& binds,
                 const std::function<bool(int64_t rowid, const RowContext& row)>& visit);

}  // namespace quillmoor::server
