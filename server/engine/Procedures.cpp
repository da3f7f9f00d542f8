#include "server/engine/Procedures.h"

#include "server/engine/Batch.h"
#include "server/engine/Errors.h"
#include "server/engine/Parser.h"
#include "server/engine/Text.h"

namespace quillmoor::server {

namespace {

// The arguments of a call, matched to the procedure's formal parameters:
// positional ones in order, named ones by name; what is left over are the
// values of a parameterised statement.
struct Arguments {
  std::vector<const Parameter*> fixed;
  std::vector<const Parameter*> rest;
};

std::u16string_view BareName(std::u16string_view name) {
  if (!name.empty() && name.front() == u'@') name.remove_prefix(1);
  return name;
}

Arguments Split(std::u16string_view procedure, std::initializer_list<std::u16string_view> formals,
                const std::vector<Parameter>& arguments, bool takesValues) {
  Arguments split;
  split.fixed.assign(formals.size(), nullptr);
  size_t position = 0;
  for (const Parameter& argument : arguments) {
    std::u16string_view name = BareName(argument.name);
    if (name.empty()) {
      // A positional argument takes the next formal not yet given by name.
      while (position < formals.size() && split.fixed[position]) ++position;
      if (position < formals.size()) {
        split.fixed[position++] = &argument;
        continue;
      }
      if (!takesValues) throw errors::TooManyArguments(procedure);
      split.rest.push_back(&argument);
      continue;
    }
    size_t k = 0;
    for (std::u16string_view formal : formals) {
      if (EqualsIgnoreCase(formal, name)) break;
      ++k;
    }
    if (k < formals.size()) {
      split.fixed[k] = &argument;
    } else if (takesValues) {
      split.rest.push_back(&argument);
    } else {
      throw errors::NotAParameter(u"@" + std::u16string(name), procedure);
    }
  }
  return split;
}

bool IsNull(const Parameter* p) { return !p || std::holds_alternative<std::monostate>(p->value); }

std::u16string TextArgument(const Parameter* p) { return IsNull(p) ? std::u16string() : DisplayText(p->value); }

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
      if (position >= definitions.size()) throw errors::TooManyArguments(procedure);
      bound[position++] = value;
      continue;
    }
    size_t k = 0;
    while (k < definitions.size() && !EqualsIgnoreCase(definitions[k].name, name)) ++k;
    if (k == definitions.size()) throw errors::NotAParameter(u"@" + std::u16string(name), procedure);
    bound[k] = value;
  }
  std::vector<Parameter> parameters;
  for (size_t k = 0; k < definitions.size(); ++k) {
    const ParameterDefinition& definition = definitions[k];
    if (!bound[k]) throw errors::ParameterNotSupplied(definitionText, statement, u"@" + definition.name);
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

std::vector<ParameterDefinition> Definitions(const std::u16string& text) {
  ParameterListResult parsed = ParseParameterDefinitions(text);
  if (parsed.error) throw SqlError(*parsed.error, ErrorScope::Batch);
  return parsed.parameters;
}

// A statement run inside a procedure leaves the session's database and SET
// options as they were before the call, as SQL Server scopes them.
bool RunScoped(SessionState& session, const std::u16string& statement, const std::vector<Parameter>& parameters,
               ResultSink& sink) {
  NestingScope level(session);
  std::u16string database = session.currentDatabase;
  SessionOptions options = session.options;
  bool ok = RunBatch(session, statement, parameters, sink);
  session.options = options;
  if (!EqualsIgnoreCase(session.currentDatabase, database)) {
    std::u16string inner = session.currentDatabase;
    session.currentDatabase = database;
    sink.DatabaseChanged(inner, database);
  }
  return ok;
}

// sp_executesql takes its statement and its parameter definitions by
// position, whatever the caller names them (@stmt, @statement, @params: each
// client has its own spelling), as SQL Server does; the arguments after them
// are the statement's values.
int32_t ExecuteSql(SessionState& session, const std::vector<Parameter>& arguments, ResultSink& sink) {
  if (arguments.empty()) throw errors::ProcedureExpects(u"sp_executesql", u"@statement");
  const Parameter& statementArgument = arguments[0];
  if (IsNull(&statementArgument)) return 0;
  if (!std::holds_alternative<std::u16string>(statementArgument.value)) throw errors::StatementParameterType();
  std::u16string statement = std::get<std::u16string>(statementArgument.value);
  std::u16string definitionText = TextArgument(arguments.size() > 1 ? &arguments[1] : nullptr);
  std::vector<const Parameter*> values;
  for (size_t i = 2; i < arguments.size(); ++i) values.push_back(&arguments[i]);
  std::vector<ParameterDefinition> definitions = Definitions(definitionText);
  std::vector<Parameter> parameters =
      BindDefinitions(definitions, values, definitionText, statement, u"sp_executesql", session.options.dateOrder);
  return RunScoped(session, statement, parameters, sink) ? 0 : 1;
}

int32_t Handle(const Parameter* p) {
  if (IsNull(p) || !std::holds_alternative<int64_t>(p->value)) throw errors::PreparedHandleMissing(0);
  return static_cast<int32_t>(std::get<int64_t>(p->value));
}

int32_t Prepare(SessionState& session, const Parameter* definitions, const Parameter* statement,
                std::vector<Parameter>& outputs) {
  if (IsNull(statement)) throw errors::ProcedureExpects(u"sp_prepare", u"@stmt");
  PreparedBatch batch;
  batch.definitions = TextArgument(definitions);
  batch.parameters = Definitions(batch.definitions);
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
  if (found == session.prepared.end()) throw errors::PreparedHandleMissing(handle);
  PreparedBatch batch = found->second;
  std::vector<Parameter> parameters = BindDefinitions(batch.parameters, values, batch.definitions, batch.statement,
                                                      procedure, session.options.dateOrder);
  return RunScoped(session, batch.statement, parameters, sink) ? 0 : 1;
}

ColumnInfo CatalogColumn(std::u16string name, SqlType type, int32_t length = 0, bool nullable = false) {
  ColumnInfo info;
  info.name = std::move(name);
  info.type = TypeDecl{type, length, 0};
  info.nullable = nullable;
  return info;
}

// The table a catalogue procedure asks about, in the current database only,
// as SQL Server requires; nullopt when there is none.
std::optional<ResolvedTable> CatalogTable(SessionState& session, const Arguments& a, std::u16string_view procedure) {
  std::u16string qualifier = TextArgument(a.fixed[2]);
  if (!qualifier.empty() && !EqualsIgnoreCase(qualifier, session.currentDatabase))
    throw errors::QualifierNotCurrentDatabase();
  if (!a.fixed[0]) throw errors::ProcedureExpects(procedure, u"@table_name");
  std::u16string owner = TextArgument(a.fixed[1]);
  if (!owner.empty() && !EqualsIgnoreCase(owner, u"dbo")) return std::nullopt;
  OpenDatabase& database = session.Current();
  std::optional<TableDef> table = LoadTable(*database.connection, TextArgument(a.fixed[0]));
  if (!table) return std::nullopt;
  return ResolvedTable{&database, std::move(*table), {}};
}

int32_t PrimaryKeys(SessionState& session, const std::vector<Parameter>& arguments, ResultSink& sink) {
  Arguments a = Split(u"sp_pkeys", {u"table_name", u"table_owner", u"table_qualifier"}, arguments, false);
  std::optional<ResolvedTable> resolved = CatalogTable(session, a, u"sp_pkeys");
  sink.RowSetBegin({CatalogColumn(u"TABLE_QUALIFIER", SqlType::NVarChar, 128, true),
                    CatalogColumn(u"TABLE_OWNER", SqlType::NVarChar, 128, true),
                    CatalogColumn(u"TABLE_NAME", SqlType::NVarChar, 128),
                    CatalogColumn(u"COLUMN_NAME", SqlType::NVarChar, 128),
                    CatalogColumn(u"KEY_SEQ", SqlType::Int), CatalogColumn(u"PK_NAME", SqlType::NVarChar, 128, true)});
  int64_t rows = 0;
  if (resolved) {
    const TableDef& table = resolved->table;
    for (int ordinal = 1; ordinal <= static_cast<int>(table.columns.size()); ++ordinal) {
      for (const ColumnDef& column : table.columns) {
        if (column.keyOrdinal != ordinal) continue;
        sink.Row({session.currentDatabase, std::u16string(u"dbo"), table.name, column.name, int64_t{ordinal},
                  table.primaryKeyName});
        ++rows;
      }
    }
  }
  sink.StatementDone(session.options.nocount ? -1 : rows, false);
  return 0;
}

// What ODBC's SQLColumns reports for each type: the ODBC type code, the
// precision, the length in bytes and the scale.
struct OdbcType {
  int64_t dataType;
  int64_t precision;
  int64_t length;
  std::optional<int64_t> scale;
  std::optional<int64_t> radix;
};

OdbcType Describe(const TypeDecl& type, bool odbc3) {
  int64_t n = type.length;
  switch (type.type) {
    case SqlType::Int: return {4, 10, 4, 0, 10};
    case SqlType::BigInt: return {-5, 19, 8, 0, 10};
    case SqlType::Bit: return {-7, 1, 1, std::nullopt, std::nullopt};
    case SqlType::NVarChar: return {-9, n < 0 ? 1073741823 : n, n < 0 ? 2147483646 : 2 * n, std::nullopt, std::nullopt};
    case SqlType::NChar: return {-8, n, 2 * n, std::nullopt, std::nullopt};
    case SqlType::VarChar: return {12, n < 0 ? 2147483647 : n, n < 0 ? 2147483647 : n, std::nullopt, std::nullopt};
    case SqlType::DateTime: return {odbc3 ? 93 : 11, 23, 16, 3, std::nullopt};
    case SqlType::DateTime2:
      return {odbc3 ? 93 : 11, 19 + (type.scale ? 1 + type.scale : 0), 16, type.scale, std::nullopt};
  }
  return {0, 0, 0, std::nullopt, std::nullopt};
}

Value Optional(const std::optional<int64_t>& v) { return v ? Value(*v) : Value(std::monostate{}); }

int32_t Columns(SessionState& session, const std::vector<Parameter>& arguments, ResultSink& sink) {
  Arguments a = Split(u"sp_columns",
                      {u"table_name", u"table_owner", u"table_qualifier", u"column_name", u"ODBCVer"}, arguments,
                      false);
  std::optional<ResolvedTable> resolved = CatalogTable(session, a, u"sp_columns");
  bool odbc3 = !IsNull(a.fixed[4]) && std::holds_alternative<int64_t>(a.fixed[4]->value) &&
               std::get<int64_t>(a.fixed[4]->value) >= 3;
  std::u16string onlyColumn = TextArgument(a.fixed[3]);
  auto sysname = [](std::u16string name, bool nullable = false) {
    return CatalogColumn(std::move(name), SqlType::NVarChar, 128, nullable);
  };
  sink.RowSetBegin({sysname(u"TABLE_QUALIFIER", true), sysname(u"TABLE_OWNER", true), sysname(u"TABLE_NAME"),
                    sysname(u"COLUMN_NAME"), CatalogColumn(u"DATA_TYPE", SqlType::Int), sysname(u"TYPE_NAME"),
                    CatalogColumn(u"PRECISION", SqlType::Int, 0, true), CatalogColumn(u"LENGTH", SqlType::Int, 0, true),
                    CatalogColumn(u"SCALE", SqlType::Int, 0, true), CatalogColumn(u"RADIX", SqlType::Int, 0, true),
                    CatalogColumn(u"NULLABLE", SqlType::Int), CatalogColumn(u"REMARKS", SqlType::VarChar, 254, true),
                    CatalogColumn(u"COLUMN_DEF", SqlType::NVarChar, 4000, true),
                    CatalogColumn(u"SQL_DATA_TYPE", SqlType::Int),
                    CatalogColumn(u"SQL_DATETIME_SUB", SqlType::Int, 0, true),
                    CatalogColumn(u"CHAR_OCTET_LENGTH", SqlType::Int, 0, true),
                    CatalogColumn(u"ORDINAL_POSITION", SqlType::Int),
                    CatalogColumn(u"IS_NULLABLE", SqlType::VarChar, 254, true),
                    CatalogColumn(u"SS_DATA_TYPE", SqlType::Int, 0, true)});
  int64_t rows = 0;
  if (resolved) {
    const TableDef& table = resolved->table;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& c = table.columns[i];
      if (!onlyColumn.empty() && !EqualsIgnoreCase(onlyColumn, c.name)) continue;
      OdbcType odbc = Describe(c.type, odbc3);
      bool timestamp = IsTimestamp(c.type.type);
      std::u16string typeName = TypeName(c.type.type) + (c.identity ? u" identity" : u"");
      Value octets;
      if (IsText(c.type.type)) octets = odbc.length;
      sink.Row({session.currentDatabase, std::u16string(u"dbo"), table.name, c.name, odbc.dataType, typeName,
                odbc.precision, odbc.length, Optional(odbc.scale), Optional(odbc.radix), int64_t{c.nullable},
                std::monostate{}, std::monostate{}, timestamp ? int64_t{9} : odbc.dataType,
                timestamp ? Value(int64_t{3}) : Value(std::monostate{}), octets, static_cast<int64_t>(i + 1),
                std::string(c.nullable ? "YES" : "NO"), std::monostate{}});
      ++rows;
    }
  }
  sink.StatementDone(session.options.nocount ? -1 : rows, false);
  return 0;
}

}  // namespace

int32_t RunProcedure(SessionState& session, std::u16string_view name, const std::vector<Parameter>& arguments,
                     ResultSink& sink, std::vector<Parameter>& outputs) {
  std::u16string_view bare = name.substr(name.find_last_of(u'.') == std::u16string_view::npos ? 0 : name.find_last_of(u'.') + 1);
  if (EqualsIgnoreCase(bare, u"sp_executesql")) return ExecuteSql(session, arguments, sink);
  if (EqualsIgnoreCase(bare, u"sp_prepare")) {
    Arguments a = Split(u"sp_prepare", {u"handle", u"params", u"stmt", u"options"}, arguments, false);
    Prepare(session, a.fixed[1], a.fixed[2], outputs);
    return 0;
  }
  if (EqualsIgnoreCase(bare, u"sp_prepexec")) {
    Arguments a = Split(u"sp_prepexec", {u"handle", u"params", u"stmt"}, arguments, true);
    int32_t handle = Prepare(session, a.fixed[1], a.fixed[2], outputs);
    return RunPrepared(session, handle, a.rest, u"sp_prepexec", sink);
  }
  if (EqualsIgnoreCase(bare, u"sp_execute")) {
    Arguments a = Split(u"sp_execute", {u"handle"}, arguments, true);
    return RunPrepared(session, Handle(a.fixed[0]), a.rest, u"sp_execute", sink);
  }
  if (EqualsIgnoreCase(bare, u"sp_unprepare")) {
    Arguments a = Split(u"sp_unprepare", {u"handle"}, arguments, false);
    int32_t handle = Handle(a.fixed[0]);
    if (!session.prepared.erase(handle)) throw errors::PreparedHandleMissing(handle);
    return 0;
  }
  if (EqualsIgnoreCase(bare, u"sp_pkeys")) return PrimaryKeys(session, arguments, sink);
  if (EqualsIgnoreCase(bare, u"sp_columns")) return Columns(session, arguments, sink);
  throw errors::UnknownProcedure(name);
}

}  // namespace quillmoor::server
