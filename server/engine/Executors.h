// One executor per kind of statement. Each carries out its statement in the
// session, sends what it produces to the sink and throws SqlError when SQL
// Server would refuse it.
#pragma once

#include "server/engine/Ast.h"
#include "server/engine/Condition.h"
#include "server/engine/Execution.h"

namespace quillmoor::server {

StatementOutcome ExecuteCreateDatabase(ExecutionContext& context, const CreateDatabaseStatement& statement);
StatementOutcome ExecuteDropTable(ExecutionContext& context, const DropTableStatement& statement, int32_t line);
StatementOutcome ExecuteDropDatabase(ExecutionContext& context, const DropDatabaseStatement& statement, int32_t line);
StatementOutcome ExecuteUse(ExecutionContext& context, const UseStatement& statement);
StatementOutcome ExecuteCreateTable(ExecutionContext& context, const CreateTableStatement& statement);
StatementOutcome ExecuteCreateIndex(ExecutionContext& context, const CreateIndexStatement& statement);
StatementOutcome ExecuteInsert(ExecutionContext& context, const InsertStatement& statement);
StatementOutcome ExecuteUpdate(ExecutionContext& context, const UpdateStatement& statement);
StatementOutcome ExecuteDelete(ExecutionContext& context, const DeleteStatement& statement);
StatementOutcome ExecuteSelect(ExecutionContext& context, const SelectStatement& statement);
StatementOutcome ExecuteSet(ExecutionContext& context, const SetStatement& statement, int32_t line);
StatementOutcome ExecuteTransaction(ExecutionContext& context, const TransactionStatement& statement);
// The result's text columns that name no collation of their own (expressions,
// constants) compare under the database's, as SQL Server describes them.
void DescribeCollations(std::vector<ColumnInfo>& columns, const Collation& database);

StatementOutcome ExecuteProcedureCall(ExecutionContext& context, const ExecuteStatement& statement);
StatementOutcome ExecuteDeclare(ExecutionContext& context, const DeclareStatement& statement);
StatementOutcome ExecuteSetVariable(ExecutionContext& context, const SetVariableStatement& statement);
// SELECT @a = expr, ... [FROM table [WHERE ...]]: the last row's values stay.
StatementOutcome ExecuteSelectAssignment(ExecutionContext& context, const SelectStatement& statement);
StatementOutcome ExecuteAlterTableAdd(ExecutionContext& context, const AlterTableAddStatement& statement);
StatementOutcome ExecuteDropConstraints(ExecutionContext& context, const AlterTableDropConstraintStatement& statement);
StatementOutcome ExecutePrint(ExecutionContext& context, const PrintStatement& statement, int32_t line);
StatementOutcome ExecuteTruncate(ExecutionContext& context, const TruncateStatement& statement);

}  // namespace quillmoor::server
