// sp_sproc_columns and sp_sproc_columns_100 (ODBC's SQLProcedureColumns):
// the return value and formal parameters of the system procedures, which
// are all the procedures the server has.
#include "server/engine/CatalogCall.h"
#include "server/engine/CatalogResults.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// ODBC's SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT and SQL_RETURN_VALUE.
constexpr int64_t kInput = 1, kInputOutput = 2, kReturnValue = 5;

std::vector<ColumnInfo> ProcedureColumnColumns(bool sql2008) {
  std::vector<ColumnInfo> columns = {SysnameColumn(u"PROCEDURE_QUALIFIER", true),
                                     SysnameColumn(u"PROCEDURE_OWNER", true),
                                     ResultColumn(u"PROCEDURE_NAME", SqlType::NVarChar, 134, true),
                                     SysnameColumn(u"COLUMN_NAME", true), ResultColumn(u"COLUMN_TYPE", SqlType::Int)};
  for (ColumnInfo& column : DescriptionColumns()) columns.push_back(std::move(column));
  if (sql2008)
    for (std::u16string name : {u"SS_TYPE_CATALOG_NAME", u"SS_TYPE_SCHEMA_NAME", u"SS_UDT_CATALOG_NAME",
                                u"SS_UDT_SCHEMA_NAME", u"SS_UDT_ASSEMBLY_TYPE_NAME",
                                u"SS_XML_SCHEMACOLLECTION_CATALOG_NAME", u"SS_XML_SCHEMACOLLECTION_SCHEMA_NAME",
                                u"SS_XML_SCHEMACOLLECTION_NAME"})
      columns.push_back(SysnameColumn(std::move(name), true));
  columns.push_back(ResultColumn(u"SS_DATA_TYPE", SqlType::Int, 0, true));
  return columns;
}

std::vector<Value> ParameterRow(const CatalogCall& call, std::u16string_view procedure, std::u16string name,
                                const TypeDecl& type, int64_t kind, int64_t ordinal, bool odbc3, bool sql2008) {
  Value none = std::monostate{};
  std::vector<Value> row = {call.database.name, std::u16string(u"sys"), std::u16string(procedure) + u";1",
                            std::move(name), kind};
  for (Value& value : DescriptionValues({type, TypeName(type.type), kind != kReturnValue, std::nullopt, ordinal}, odbc3))
    row.push_back(std::move(value));
  if (sql2008) row.insert(row.end(), 8, none);
  row.push_back(none);
  return row;
}

}  // namespace

// Each matching procedure's @RETURN_VALUE, then its parameters in order.
int32_t ProcedureColumns(CatalogCall& call) {
  CheckQualifier(call, call.Argument(u"procedure_qualifier"));
  bool odbc3 = Odbc3(call.Argument(u"ODBCVer"));
  bool sql2008 = EqualsIgnoreCase(call.procedure.name, u"sp_sproc_columns_100");
  bool usePattern = IntegerArgument(call.Argument(u"fUsePattern")).value_or(1) != 0;
  std::optional<std::u16string> name = OptionalText(call.Argument(u"procedure_name"));
  std::optional<std::u16string> column = OptionalText(call.Argument(u"column_name"));
  std::vector<std::vector<Value>> rows;
  if (NameMatches(OptionalText(call.Argument(u"procedure_owner")), u"sys", usePattern)) {
    for (const ProcedureSignature& procedure : SystemProcedures()) {
      std::u16string numbered = std::u16string(procedure.name) + u";1";
      if (!NameMatches(name, procedure.name, usePattern) && !NameMatches(name, numbered, usePattern)) continue;
      if (NameMatches(column, u"@RETURN_VALUE", usePattern))
        rows.push_back(ParameterRow(call, procedure.name, u"@RETURN_VALUE", TypeDecl{SqlType::Int, 0, 0},
                                    kReturnValue, 0, odbc3, sql2008));
      for (size_t i = 0; i < procedure.parameters.size(); ++i) {
        const FormalParameter& formal = procedure.parameters[i];
        std::u16string parameter = u"@" + std::u16string(formal.name);
        if (!NameMatches(column, parameter, usePattern)) continue;
        rows.push_back(ParameterRow(call, procedure.name, parameter, formal.type,
                                    formal.output ? kInputOutput : kInput, static_cast<int64_t>(i + 1), odbc3, sql2008));
      }
    }
  }
  SendRowSet(call.session, call.sink, ProcedureColumnColumns(sql2008), rows);
  return 0;
}

}  // namespace quillmoor::server
