#include "server/engine/ProcedureSignatures.h"

#include <algorithm>

#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

// The types the parameters are declared with. CHAR(1) flags are VARCHAR(1)
// and TINYINT is INT, the nearest types the engine has; callers pass the
// same values.
constexpr TypeDecl kSysname{SqlType::NVarChar, 128, 0};
constexpr TypeDecl kPattern{SqlType::NVarChar, 384, 0};
constexpr TypeDecl kProcedurePattern{SqlType::NVarChar, 390, 0};
constexpr TypeDecl kObjectName{SqlType::NVarChar, 776, 0};
constexpr TypeDecl kStatement{SqlType::NVarChar, -1, 0};
constexpr TypeDecl kInt{SqlType::Int, 0, 0};
constexpr TypeDecl kBit{SqlType::Bit, 0, 0};
constexpr TypeDecl kFlag{SqlType::VarChar, 1, 0};
constexpr TypeDecl kTableTypes{SqlType::VarChar, 100, 0};

std::vector<ProcedureSignature> Signatures() {
  const std::vector<FormalParameter> columns = {{u"table_name", kPattern}, {u"table_owner", kPattern},
                                                {u"table_qualifier", kSysname}, {u"column_name", kPattern},
                                                {u"NameScope", kInt}, {u"ODBCVer", kInt},
                                                {u"fUsePattern", kBit}};
  const std::vector<FormalParameter> tables = {{u"table_name", kPattern}, {u"table_owner", kPattern},
                                               {u"table_qualifier", kSysname}, {u"table_type", kTableTypes},
                                               {u"fUsePattern", kBit}};
  const std::vector<FormalParameter> typeInfo = {{u"data_type", kInt}, {u"ODBCVer", kInt}};
  const std::vector<FormalParameter> procedureColumns = {
      {u"procedure_name", kProcedurePattern}, {u"procedure_owner", kPattern}, {u"procedure_qualifier", kSysname},
      {u"column_name", kPattern}, {u"ODBCVer", kInt}, {u"fUsePattern", kBit}};
  std::vector<ProcedureSignature> all = {
      {u"sp_column_privileges",
       {{u"table_name", kSysname}, {u"table_owner", kSysname}, {u"table_qualifier", kSysname},
        {u"column_name", kPattern}}},
      {u"sp_columns",
       {{u"table_name", kPattern}, {u"table_owner", kPattern}, {u"table_qualifier", kSysname},
        {u"column_name", kPattern}, {u"ODBCVer", kInt}}},
      {u"sp_columns_100", columns},
      {u"sp_columns_90", columns},
      {u"sp_databases", {}},
      {u"sp_datatype_info", typeInfo},
      {u"sp_datatype_info_100", typeInfo},
      {u"sp_datatype_info_90", typeInfo},
      {u"sp_execute", {{u"handle", kInt}}},
      {u"sp_executesql", {{u"stmt", kStatement}, {u"params", kStatement}}},
      {u"sp_fkeys",
       {{u"pktable_name", kSysname}, {u"pktable_owner", kSysname}, {u"pktable_qualifier", kSysname},
        {u"fktable_name", kSysname}, {u"fktable_owner", kSysname}, {u"fktable_qualifier", kSysname}}},
      {u"sp_helpdb", {{u"dbname", kSysname}}},
      {u"sp_helptext", {{u"objname", kObjectName}, {u"columnname", kSysname}}},
      {u"sp_pkeys", {{u"table_name", kSysname}, {u"table_owner", kSysname}, {u"table_qualifier", kSysname}}},
      {u"sp_prepare", {{u"handle", kInt, true}, {u"params", kStatement}, {u"stmt", kStatement}, {u"options", kInt}}},
      {u"sp_prepexec", {{u"handle", kInt, true}, {u"params", kStatement}, {u"stmt", kStatement}}},
      {u"sp_server_info", {{u"attribute_id", kInt}}},
      {u"sp_special_columns",
       {{u"table_name", kSysname}, {u"table_owner", kSysname}, {u"qualifier", kSysname}, {u"col_type", kFlag},
        {u"scope", kFlag}, {u"nullable", kFlag}, {u"ODBCVer", kInt}}},
      {u"sp_sproc_columns", procedureColumns},
      {u"sp_sproc_columns_100", procedureColumns},
      {u"sp_statistics",
       {{u"table_name", kSysname}, {u"table_owner", kSysname}, {u"table_qualifier", kSysname},
        {u"index_name", kSysname}, {u"is_unique", kFlag}, {u"accuracy", kFlag}}},
      {u"sp_stored_procedures",
       {{u"sp_name", kProcedurePattern}, {u"sp_owner", kPattern}, {u"sp_qualifier", kSysname},
        {u"fUsePattern", kBit}}},
      {u"sp_table_privileges",
       {{u"table_name", kPattern}, {u"table_owner", kPattern}, {u"table_qualifier", kSysname},
        {u"fUsePattern", kBit}}},
      {u"sp_tables", tables},
      {u"sp_tableswc", tables},
      {u"sp_unprepare", {{u"handle", kInt}}},
      {u"sp_who", {{u"loginame", kSysname}}},
      {u"sp_who2", {{u"loginame", kSysname}}},
  };
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return all;
}

}  // namespace

const std::vector<ProcedureSignature>& SystemProcedures() {
  static const std::vector<ProcedureSignature> signatures = Signatures();
  return signatures;
}

const ProcedureSignature* FindSystemProcedure(std::u16string_view name) {
  for (const ProcedureSignature& procedure : SystemProcedures())
    if (EqualsIgnoreCase(procedure.name, name)) return &procedure;
  return nullptr;
}

Arguments SplitArguments(const ProcedureSignature& procedure, const std::vector<Parameter>& arguments,
                         bool takesValues) {
  std::vector<std::u16string_view> formals;
  for (const FormalParameter& formal : procedure.parameters) formals.push_back(formal.name);
  return Split(procedure.name, formals, arguments, takesValues);
}

}  // namespace quillmoor::server
