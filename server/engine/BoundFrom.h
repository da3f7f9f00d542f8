// What a SELECT reads, bound: one table or catalogue view, or a join of them
// read as one table whose columns are the joined tables' side by side.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Condition.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

// The columns and tables of a join as its expressions see them: every
// table's columns in FROM order (nullable on the outer side of an outer
// join), each column's SQLite name qualified by its table's SQLite alias.
struct JoinShape {
  TableDef table;
  std::vector<ScopeSource> sources;
};

// The shape of the statement's FROM clause over the definitions of its
// tables, in FROM order; 1013 when two tables are known by one name.
JoinShape ShapeOfJoin(const SelectStatement& statement, const std::vector<const TableDef*>& tables);

struct BoundFrom {
  // One table as it is; a join as one table (ShapeOfJoin's) whose SQLite
  // name is the join's FROM text.
  ResolvedTable resolved;
  std::u16string alias;
  std::vector<ScopeSource> sources;  // a join's tables; empty for one table
  // The values of the FROM text's ? markers (its join conditions), which
  // come before any other marker of the statement.
  std::vector<Value> binds;
  // What a row must meet besides the FROM text: the WHERE, and the
  // conditions of inner joins that SQLite cannot test, all ANDed.
  const Expr* where = nullptr;
  std::optional<Expr> combinedWhere;  // where's storage when it joins conditions

  TableScope Scope() const { return TableScope{resolved.table, alias, sources.empty() ? nullptr : &sources}; }
};

// Resolves the FROM clause of a SELECT that has one: 208 for a missing
// table, the join's columns and conditions bound, a catalogue view's rows
// made now.
std::unique_ptr<BoundFrom> BindFrom(ExecutionContext& context, const SelectStatement& statement);

}  // namespace quillmoor::server
