// INSERT, UPDATE and DELETE bound: the table resolved, the values typed and
// converted to their columns, and the SQLite statements that write them with
// the values bound to their markers. Each Run writes inside the statement's
// transaction and returns the rows it changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/engine/Ast.h"
#include "server/engine/Condition.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

struct BoundInsert {
  ResolvedTable resolved;
  // Every row, a value for each column of the table (the identity's left to
  // the write), converted and checked before anything is written, so that a
  // refused value leaves the table as it was.
  std::vector<std::vector<Value>> rows;
  int identity = -1;  // the identity column, or -1
  std::string sql;    // one row's INSERT, a numbered marker per column
};

struct BoundUpdate {
  ResolvedTable resolved;
  std::vector<int> targets;  // the columns assigned, in order
  // Row by row: an assignment reads a column inside an expression, or the
  // WHERE is no SQLite condition; the new values are computed from each row
  // read inside the statement's transaction, and sql writes one row by
  // rowid. Otherwise sql is one UPDATE with binds.
  bool rowByRow = false;
  std::string sql;
  std::vector<Value> binds;
  const UpdateStatement* statement = nullptr;
  // The statement with SET column = DEFAULT replaced by the column's default
  // expression (or NULL), when it has any; statement then points here.
  std::unique_ptr<UpdateStatement> withDefaults;
};

struct BoundDelete {
  ResolvedTable resolved;
  // Row by row: the WHERE is no SQLite condition; the rows it holds for are
  // found inside the statement's transaction and deleted by rowid (sql).
  // Otherwise sql is one DELETE with binds.
  bool rowByRow = false;
  std::string sql;
  std::vector<Value> binds;
  const Expr* where = nullptr;
};

BoundInsert BindInsert(ExecutionContext& context, const InsertStatement& statement);
int64_t RunInsert(ExecutionContext& context, BoundInsert& bound);

BoundUpdate BindUpdate(ExecutionContext& context, const UpdateStatement& statement);
int64_t RunUpdate(ExecutionContext& context, const BoundUpdate& bound);

BoundDelete BindDelete(ExecutionContext& context, const DeleteStatement& statement);
int64_t RunDelete(ExecutionContext& context, const BoundDelete& bound);

}  // namespace quillmoor::server
