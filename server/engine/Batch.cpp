#include "server/engine/Batch.h"

#include "server/engine/BatchCheck.h"
#include "server/engine/Condition.h"
#include "server/common/Errors.h"
#include "server/engine/Evaluate.h"
#include "server/engine/Executors.h"
#include "server/engine/Parser.h"
#include "server/engine/Procedures.h"
#include "server/engine/StackRoom.h"

namespace quillmoor::server {

namespace {

// Statements that open a transaction by themselves under SET IMPLICIT_TRANSACTIONS ON.
bool StartsImplicitTransaction(const StatementBody& body) {
  if (auto* select = std::get_if<SelectStatement>(&body)) return select->from.has_value();
  return std::holds_alternative<CreateTableStatement>(body) || std::holds_alternative<CreateIndexStatement>(body) ||
         std::holds_alternative<DropTableStatement>(body) ||
         std::holds_alternative<InsertStatement>(body) ||
         std::holds_alternative<UpdateStatement>(body) || std::holds_alternative<DeleteStatement>(body) ||
         std::holds_alternative<TruncateStatement>(body) || std::holds_alternative<AlterTableAddStatement>(body) ||
         std::holds_alternative<AlterTableDropConstraintStatement>(body);
}

StatementOutcome Dispatch(ExecutionContext& context, const Statement& statement);

// How a list of statements ended: every statement ran (ok when none
// failed), or one stopped the batch.
struct ListOutcome {
  bool ok = true;
  bool stopped = false;
};
ListOutcome RunStatements(ExecutionContext& context, const std::vector<Statement>& statements);

// A block's statement stopped the batch: its error has been reported, and
// the statements around the block do not run either.
struct BatchStopped {
  bool ok;
};

// The block's statements report themselves, each as a statement of the batch.
StatementOutcome ExecuteBlock(ExecutionContext& context, const BlockStatement& block) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  ListOutcome outcome = RunStatements(context, block.statements);
  if (outcome.stopped) throw BatchStopped{outcome.ok};
  StatementOutcome reported;
  reported.reported = true;
  reported.failed = !outcome.ok;
  return reported;
}

// The chosen branch runs as a statement of its own; IF itself reports nothing.
StatementOutcome ExecuteIf(ExecutionContext& context, const IfStatement& s) {
  if (StackNearlyExhausted()) throw SqlError(Msg::StackLimit);
  const std::vector<Statement>& branch = ConstantConditionHolds(s.condition, context) ? s.then : s.otherwise;
  if (branch.empty()) return {};
  return Dispatch(context, branch.front());
}

StatementOutcome Dispatch(ExecutionContext& context, const Statement& statement) {
  return std::visit(
      [&](const auto& body) -> StatementOutcome {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, CreateDatabaseStatement>) return ExecuteCreateDatabase(context, body);
        else if constexpr (std::is_same_v<T, UseStatement>) return ExecuteUse(context, body);
        else if constexpr (std::is_same_v<T, CreateTableStatement>) return ExecuteCreateTable(context, body);
        else if constexpr (std::is_same_v<T, CreateIndexStatement>) return ExecuteCreateIndex(context, body);
        else if constexpr (std::is_same_v<T, InsertStatement>) return ExecuteInsert(context, body);
        else if constexpr (std::is_same_v<T, UpdateStatement>) return ExecuteUpdate(context, body);
        else if constexpr (std::is_same_v<T, DeleteStatement>) return ExecuteDelete(context, body);
        else if constexpr (std::is_same_v<T, SelectStatement>) return ExecuteSelect(context, body);
        else if constexpr (std::is_same_v<T, SetStatement>) return ExecuteSet(context, body, statement.line);
        else if constexpr (std::is_same_v<T, TransactionStatement>) return ExecuteTransaction(context, body);
        else if constexpr (std::is_same_v<T, IfStatement>) return ExecuteIf(context, body);
        else if constexpr (std::is_same_v<T, DeclareStatement>) return ExecuteDeclare(context, body);
        else if constexpr (std::is_same_v<T, SetVariableStatement>) return ExecuteSetVariable(context, body);
        else if constexpr (std::is_same_v<T, PrintStatement>) return ExecutePrint(context, body, statement.line);
        else if constexpr (std::is_same_v<T, TruncateStatement>) return ExecuteTruncate(context, body);
        else if constexpr (std::is_same_v<T, AlterTableAddStatement>) return ExecuteAlterTableAdd(context, body);
        else if constexpr (std::is_same_v<T, AlterTableDropConstraintStatement>)
          return ExecuteDropConstraints(context, body);
        else if constexpr (std::is_same_v<T, DropTableStatement>) return ExecuteDropTable(context, body, statement.line);
        else if constexpr (std::is_same_v<T, DropDatabaseStatement>)
          return ExecuteDropDatabase(context, body, statement.line);
        else if constexpr (std::is_same_v<T, BlockStatement>) return ExecuteBlock(context, body);
        else return ExecuteProcedureCall(context, body);
      },
      statement.body);
}

}  // namespace

void ReportError(const SqlError& error, int32_t line, ResultSink& sink) {
  Message message = error.message;
  if (message.line <= 1) message.line = line;
  sink.Error(message);
  if (error.followUp) {
    Message followUp = *error.followUp;
    followUp.line = message.line;
    if (followUp.severity > 10) sink.Error(followUp);
    else sink.Info(followUp);
  }
  sink.StatementDone(-1, true);
}

namespace {

// XACT_ABORT, or an error that ends the call chain: the error that stopped
// the batch also undoes the transaction.
void RollBackAfterAbort(SessionState& session, ResultSink& sink) {
  try {
    session.AbortTransaction();
  } catch (const SqlError& error) {
    ReportError(error, 1, sink);
  }
}

}  // namespace

bool RunBatch(SessionState& session, std::u16string_view sql, const std::vector<Parameter>& parameters,
              ResultSink& sink) {
  const std::shared_ptr<const ParseResult> kept =
      session.parsed.Batch(sql, ParseOptions{session.options.quotedIdentifier});
  const ParseResult& parsed = *kept;
  if (parsed.error) {
    session.lastError = parsed.error->number;
    sink.Error(*parsed.error);
    sink.StatementDone(-1, true);
    return false;
  }
  std::vector<Parameter> names = parameters;
  ExecutionContext context{session, sink, names};
  try {
    CheckBatch(context, parsed.statements);
  } catch (const SqlError& error) {
    session.lastError = error.message.number;
    ReportError(error, error.message.line, sink);
    return false;
  }
  return RunStatements(context, parsed.statements).ok;
}

namespace {

ListOutcome RunStatements(ExecutionContext& context, const std::vector<Statement>& statements) {
  SessionState& session = context.session;
  ResultSink& sink = context.sink;
  ListOutcome list;
  auto stop = [&] {
    list.ok = false;
    list.stopped = true;
    return list;
  };
  for (const Statement& statement : statements) {
    if (sink.Cancelled()) {
      list.stopped = true;
      return list;
    }
    // Under NOEXEC only SET statements run (so that SET NOEXEC OFF can end
    // it): this is the one place the executors are kept from the others.
    bool isSet = std::holds_alternative<SetStatement>(statement.body);
    if (session.options.noExec && !isSet) continue;
    try {
      if (StartsImplicitTransaction(statement.body)) session.BeginImplicitTransaction();
      StatementOutcome outcome = Dispatch(context, statement);
      if (outcome.reported) {
        list.ok = list.ok && !outcome.failed;
        continue;
      }
      session.lastError = 0;
      if (outcome.rowCount >= 0) session.lastRowCount = outcome.rowCount;
      sink.StatementDone(session.options.nocount ? -1 : outcome.rowCount, false);
    } catch (const BatchStopped& stopped) {
      list.ok = stopped.ok;
      list.stopped = true;
      return list;
    } catch (const SqlError& error) {
      list.ok = false;
      session.lastError = error.message.number;
      session.lastRowCount = 0;
      ReportError(error, statement.line, sink);
      if (error.scope == ErrorScope::CallChain) {
        RollBackAfterAbort(session, sink);
        if (session.nestingLevel > 0) throw CallChainAborted();
        return stop();
      }
      if (session.options.xactAbort) {
        RollBackAfterAbort(session, sink);
        return stop();
      }
      if (error.scope == ErrorScope::Batch) return stop();
    } catch (const CallChainAborted&) {
      if (session.nestingLevel > 0) throw;
      return stop();
    } catch (const RequestCancelled&) {
      return stop();
    } catch (const std::exception& failure) {
      // Anything else (out of memory, a file system failure) ends the batch
      // as an error of its own rather than escaping to the front.
      ReportError(SqlError(Msg::Storage, failure.what()), statement.line, sink);
      return stop();
    }
  }
  return list;
}

}  // namespace

namespace {

// The procedure's name as RunProcedure takes it: MyDb..sp_tables keeps its
// database, delimited, since a catalogue procedure describes that database.
std::u16string ProcedureName(const ExecuteStatement& s) {
  if (s.database.empty()) return s.procedure;
  std::u16string name = u"[";
  for (char16_t c : s.database) name += c == u']' ? std::u16string(u"]]") : std::u16string(1, c);
  return name + u"].." + s.procedure;
}

}  // namespace

StatementOutcome ExecuteProcedureCall(ExecutionContext& context, const ExecuteStatement& s) {
  if (s.dynamicSql) {
    TypedValue text = EvaluateConstant(*s.dynamicSql, context);
    // EXEC ('...') runs in a scope of its own that sees none of our @names;
    // a USE or SET inside it ends with it.
    if (!std::holds_alternative<std::monostate>(text.value))
      RunScoped(context.session, DisplayText(text.value), {}, context.sink);
    return {};
  }
  std::vector<Parameter> arguments;
  for (const ProcedureArgument& argument : s.arguments) {
    TypedValue value = EvaluateConstant(argument.value, context);
    Parameter parameter;
    parameter.name = argument.name;
    parameter.type = value.type;
    parameter.value = std::move(value.value);
    parameter.output = argument.output;
    arguments.push_back(std::move(parameter));
  }
  std::vector<Parameter> outputs;
  int32_t status = RunProcedure(context.session, ProcedureName(s), arguments, context.sink, outputs);
  context.sink.ReturnStatus(status);
  for (const Parameter& output : outputs) context.sink.ReturnValue(output);
  return {};
}

}  // namespace quillmoor::server
