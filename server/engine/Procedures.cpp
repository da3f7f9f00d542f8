#include "server/engine/Procedures.h"

#include "server/engine/Batch.h"
#include "server/engine/CatalogProcedures.h"
#include "server/common/Errors.h"
#include "server/engine/Parser.h"
#include "server/engine/ProcedureArguments.h"
#include "server/engine/ProcedureSignatures.h"
#include "server/common/Text.h"

namespace quillmoor::server {

bool RunScoped(SessionState& session, const std::u16string& statement, const std::vector<Parameter>& parameters,
               ResultSink& sink) {
  NestingScope level(session);
  const std::u16string database = session.currentDatabase;
  const SessionOptions options = session.options;
  auto restore = [&] {
    session.options = options;
    if (!EqualsIgnoreCase(session.currentDatabase, database)) {
      std::u16string inner = session.currentDatabase;
      session.currentDatabase = database;
      sink.DatabaseChanged(inner, database);
    }
  };
  bool ok = false;
  try {
    ok = RunBatch(session, statement, parameters, sink);
  } catch (const CallChainAborted&) {
    restore();
    throw;
  }
  restore();
  return ok;
}

namespace {

// The values of a parameterised statement, converted to their declared
// types; a text longer than its declaration is cut to it, as SQL Server
// does for parameters. definitionText and statement only name the query in 8178.
std::vector<Parameter> BindDefinitions(const std::vector<ParameterDefinition>& definitions,
                                       const std::vector<const Parameter*>& values, std::u16string_view definitionText,
                                       std::u16string_view statement, std::u16string_view procedure,
                                       DateOrder order) {
  std::vector<const Parameter*> bound(definitions.size(), nullptr);
  size_t position = 0;
  for (const Parameter* value : values) {
    std::u16string_view name = BareName(value->name);
    if (name.empty()) {
      if (position >= definitions.size()) throw SqlError(Msg::TooManyArguments, procedure);
      bound[position++] = value;
      continue;
    }
    size_t k = 0;
    while (k < definitions.size() && !EqualsIgnoreCase(definitions[k].name, name)) ++k;
    if (k == definitions.size()) throw SqlError(Msg::NotAParameter, u"@" + std::u16string(name), procedure);
    bound[k] = value;
  }
  std::vector<Parameter> parameters;
  for (size_t k = 0; k < definitions.size(); ++k) {
    const ParameterDefinition& definition = definitions[k];
    if (!bound[k]) throw SqlError(Msg::ParameterNotSupplied, definitionText, statement, u"@" + definition.name);
    Parameter parameter;
    parameter.name = definition.name;
    parameter.type = definition.type;
    parameter.output = definition.output;
    parameter.value = Convert(bound[k]->value, bound[k]->type, definition.type, order);
    if (IsText(definition.type.type) && definition.type.length > 0 &&
        TextLength(parameter.value) > static_cast<size_t>(definition.type.length))
      parameter.value = TruncateText(parameter.value, static_cast<size_t>(definition.type.length));
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

std::vector<ParameterDefinition> Definitions(SessionState& session, const std::u16string& text) {
  const std::shared_ptr<const ParameterListResult> parsed = session.parsed.Parameters(text);
  if (parsed->error) throw SqlError(*parsed->error, ErrorScope::Batch);
  return parsed->parameters;
}


// sp_executesql takes its statement and its parameter definitions by
// position, whatever the caller names them (@stmt, @statement, @params: each
// client has its own spelling), as SQL Server does; the arguments after them
// are the statement's values.
int32_t ExecuteSql(SessionState& session, const std::vector<Parameter>& arguments, ResultSink& sink) {
  if (arguments.empty()) throw SqlError(Msg::ProcedureExpects, u"sp_executesql", u"@statement");
  const Parameter& statementArgument = arguments[0];
  if (IsNull(&statementArgument)) return 0;
  if (!std::holds_alternative<std::u16string>(statementArgument.value)) throw SqlError(Msg::StatementParameterType);
  std::u16string statement = std::get<std::u16string>(statementArgument.value);
  std::u16string definitionText = TextArgument(arguments.size() > 1 ? &arguments[1] : nullptr);
  std::vector<const Parameter*> values;
  for (size_t i = 2; i < arguments.size(); ++i) values.push_back(&arguments[i]);
  std::vector<ParameterDefinition> definitions = Definitions(session, definitionText);
  std::vector<Parameter> parameters =
      BindDefinitions(definitions, values, definitionText, statement, u"sp_executesql", session.options.dateOrder);
  return RunScoped(session, statement, parameters, sink) ? 0 : 1;
}

int32_t Handle(const Parameter* p) {
  if (IsNull(p) || !std::holds_alternative<int64_t>(p->value)) throw SqlError(Msg::PreparedHandleMissing, 0);
  return static_cast<int32_t>(std::get<int64_t>(p->value));
}

int32_t Prepare(SessionState& session, const Parameter* definitions, const Parameter* statement,
                std::vector<Parameter>& outputs) {
  if (IsNull(statement)) throw SqlError(Msg::ProcedureExpects, u"sp_prepare", u"@stmt");
  PreparedBatch batch;
  batch.definitions = TextArgument(definitions);
  batch.parameters = Definitions(session, batch.definitions);
  batch.statement = TextArgument(statement);
  int32_t handle = session.nextHandle++;
  session.prepared[handle] = std::move(batch);
  Parameter out;
  out.name = u"handle";
  out.type = TypeDecl{SqlType::Int, 0, 0};
  out.value = int64_t{handle};
  out.output = true;
  outputs.push_back(out);
  return handle;
}

int32_t RunPrepared(SessionState& session, int32_t handle, const std::vector<const Parameter*>& values,
                    std::u16string_view procedure, ResultSink& sink) {
  auto found = session.prepared.find(handle);
  if (found == session.prepared.end()) throw SqlError(Msg::PreparedHandleMissing, handle);
  PreparedBatch batch = found->second;
  std::vector<Parameter> parameters = BindDefinitions(batch.parameters, values, batch.definitions, batch.statement,
                                                      procedure, session.options.dateOrder);
  return RunScoped(session, batch.statement, parameters, sink) ? 0 : 1;
}

}  // namespace

int32_t RunProcedure(SessionState& session, std::u16string_view name, const std::vector<Parameter>& arguments,
                     ResultSink& sink, std::vector<Parameter>& outputs) {
  std::u16string_view bare = name.substr(name.find_last_of(u'.') == std::u16string_view::npos ? 0 : name.find_last_of(u'.') + 1);
  if (EqualsIgnoreCase(bare, u"sp_executesql")) return ExecuteSql(session, arguments, sink);
  if (EqualsIgnoreCase(bare, u"sp_prepare")) {
    Arguments a = SplitArguments(*FindSystemProcedure(u"sp_prepare"), arguments);
    Prepare(session, a.fixed[1], a.fixed[2], outputs);
    return 0;
  }
  if (EqualsIgnoreCase(bare, u"sp_prepexec")) {
    Arguments a = SplitArguments(*FindSystemProcedure(u"sp_prepexec"), arguments, true);
    int32_t handle = Prepare(session, a.fixed[1], a.fixed[2], outputs);
    return RunPrepared(session, handle, a.rest, u"sp_prepexec", sink);
  }
  if (EqualsIgnoreCase(bare, u"sp_execute")) {
    Arguments a = SplitArguments(*FindSystemProcedure(u"sp_execute"), arguments, true);
    return RunPrepared(session, Handle(a.fixed[0]), a.rest, u"sp_execute", sink);
  }
  if (EqualsIgnoreCase(bare, u"sp_unprepare")) {
    Arguments a = SplitArguments(*FindSystemProcedure(u"sp_unprepare"), arguments);
    int32_t handle = Handle(a.fixed[0]);
    if (!session.prepared.erase(handle)) throw SqlError(Msg::PreparedHandleMissing, handle);
    return 0;
  }
  if (std::optional<int32_t> status = RunCatalogProcedure(session, name, arguments, sink)) return *status;
  throw SqlError(Msg::UnknownProcedure, name);
}

}  // namespace quillmoor::server
