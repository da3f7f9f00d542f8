#include "server/engine/CatalogProcedures.h"

#include <algorithm>
#include <array>

#include "server/engine/CatalogCall.h"
#include "server/engine/CatalogResults.h"
#include "server/engine/Convert.h"
#include "server/common/Errors.h"
#include "server/engine/ObjectNameText.h"
#include "server/engine/ProcedureArguments.h"
#include "server/engine/ServerProcedures.h"
#include "server/common/Text.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

namespace {

std::u16string ColumnTypeName(const ColumnDef& column) {
  return TypeName(column.type.type) + (column.identity ? u" identity" : u"");
}

// The one table a procedure without patterns (sp_pkeys, sp_statistics,
// sp_special_columns) describes; nullopt when there is none.
std::optional<CatalogObject> NamedObject(const CatalogCall& call, const Parameter* name, const Parameter* owner,
                                         std::u16string_view procedure) {
  if (IsNull(name)) throw SqlError(Msg::ProcedureExpects, procedure, u"@table_name");
  return FindObject(call.database, TextArgument(owner), TextArgument(name));
}

// The key columns of a table, in key order.
std::vector<const ColumnDef*> KeyColumns(const TableDef& table) {
  std::vector<const ColumnDef*> key;
  for (const ColumnDef& column : table.columns)
    if (column.keyOrdinal > 0) key.push_back(&column);
  std::sort(key.begin(), key.end(), [](const ColumnDef* a, const ColumnDef* b) { return a->keyOrdinal < b->keyOrdinal; });
  return key;
}

std::vector<ColumnInfo> TableListColumns() {
  return {SysnameColumn(u"TABLE_QUALIFIER", true), SysnameColumn(u"TABLE_OWNER", true),
          SysnameColumn(u"TABLE_NAME", true), ResultColumn(u"TABLE_TYPE", SqlType::VarChar, 32, true),
          ResultColumn(u"REMARKS", SqlType::VarChar, 254, true)};
}

// The table types a @table_type list such as "'TABLE','VIEW'" names, upper case.
std::vector<std::u16string> TableTypes(const std::u16string& list) {
  std::vector<std::u16string> types;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = std::min(list.find(u',', start), list.size());
    std::u16string item;
    for (char16_t c : std::u16string_view(list).substr(start, comma - start))
      if (c != u'\'' && c != u'"') item += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    while (!item.empty() && item.front() == u' ') item.erase(item.begin());
    while (!item.empty() && item.back() == u' ') item.pop_back();
    if (!item.empty()) types.push_back(item);
    start = comma + 1;
  }
  return types;
}

// The rows of sp_tables for one database: its matching tables and views of
// the types a @table_type list names (all when it names none).
std::vector<std::vector<Value>> TableRows(OpenDatabase& database, const std::optional<std::u16string>& name,
                                          const std::optional<std::u16string>& owner,
                                          const std::optional<std::u16string>& type, bool usePattern) {
  std::vector<std::u16string> types = type ? TableTypes(*type) : std::vector<std::u16string>{};
  std::vector<std::vector<Value>> rows;
  for (CatalogObject& object : MatchingObjects(database, name, owner, usePattern)) {
    if (!types.empty() && std::find(types.begin(), types.end(), object.type) == types.end()) continue;
    rows.push_back({database.name, object.schema, object.table.name, Ascii(object.type), std::monostate{}});
  }
  return rows;
}

// sp_tables: the tables and views of the database; or, asked for '%' with
// everything else empty, the list of databases, of owners or of table types
// (as SQLTables enumerates them).
int32_t Tables(CatalogCall& call) {
  std::optional<std::u16string> name = OptionalText(call.Argument(u"table_name")),
                                owner = OptionalText(call.Argument(u"table_owner")),
                                qualifier = OptionalText(call.Argument(u"table_qualifier")),
                                type = OptionalText(call.Argument(u"table_type"));
  bool usePattern = IntegerArgument(call.Argument(u"fUsePattern")).value_or(1) != 0;
  auto empty = [](const std::optional<std::u16string>& v) { return v && v->empty(); };
  std::vector<std::vector<Value>> rows;
  if (qualifier == u"%" && empty(owner) && empty(name)) {
    for (const DatabaseEntry& entry : call.session.catalog->List(*call.session.master))
      rows.push_back({entry.name, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}});
  } else if (owner == u"%" && empty(qualifier) && empty(name)) {
    for (std::u16string_view schema : {u"dbo", u"INFORMATION_SCHEMA", u"sys"})
      rows.push_back({std::monostate{}, std::u16string(schema), std::monostate{}, std::monostate{}, std::monostate{}});
  } else if (type == u"%" && empty(qualifier) && empty(owner) && empty(name)) {
    for (std::u16string_view kind : {u"SYSTEM TABLE", u"TABLE", u"VIEW"})
      rows.push_back({std::monostate{}, std::monostate{}, std::monostate{}, Ascii(kind), std::monostate{}});
  } else {
    CheckQualifier(call, call.Argument(u"table_qualifier"));
    rows = TableRows(call.database, name, owner, type, usePattern);
  }
  SendRowSet(call.session, call.sink, TableListColumns(), rows);
  return 0;
}

// sp_tableswc (SQLTables with a pattern for the catalog): the tables of
// every database whose name matches, in sp_tables' order.
int32_t TablesOfDatabases(CatalogCall& call) {
  std::optional<std::u16string> qualifier = OptionalText(call.Argument(u"table_qualifier"));
  bool usePattern = IntegerArgument(call.Argument(u"fUsePattern")).value_or(1) != 0;
  std::vector<std::vector<Value>> rows;
  for (const DatabaseEntry& entry : call.session.catalog->List(*call.session.master)) {
    if (!entry.usable || !NameMatches(qualifier, entry.name, usePattern)) continue;
    for (std::vector<Value>& row : TableRows(call.session.Database(entry.name), OptionalText(call.Argument(u"table_name")),
                                             OptionalText(call.Argument(u"table_owner")),
                                             OptionalText(call.Argument(u"table_type")), usePattern))
      rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const std::vector<Value>& x, const std::vector<Value>& y) {
    return std::get<std::string>(x[3]) < std::get<std::string>(y[3]);
  });
  SendRowSet(call.session, call.sink, TableListColumns(), rows);
  return 0;
}

// Which sp_columns a call is: sp_columns_90 adds the user-type and XML
// schema columns before SS_DATA_TYPE, sp_columns_100 also the sparse,
// computed and identity flags.
enum class ColumnsLevel { Plain, Sql2005, Sql2008 };

ColumnsLevel LevelOf(const ProcedureSignature& procedure) {
  if (EqualsIgnoreCase(procedure.name, u"sp_columns_100")) return ColumnsLevel::Sql2008;
  if (EqualsIgnoreCase(procedure.name, u"sp_columns_90")) return ColumnsLevel::Sql2005;
  return ColumnsLevel::Plain;
}

std::vector<ColumnInfo> ColumnListColumns(ColumnsLevel level) {
  std::vector<ColumnInfo> columns = {SysnameColumn(u"TABLE_QUALIFIER", true), SysnameColumn(u"TABLE_OWNER", true),
                                     SysnameColumn(u"TABLE_NAME"), SysnameColumn(u"COLUMN_NAME")};
  for (ColumnInfo& column : DescriptionColumns()) columns.push_back(std::move(column));
  if (level == ColumnsLevel::Sql2008)
    for (std::u16string name : {u"SS_IS_SPARSE", u"SS_IS_COLUMN_SET", u"SS_IS_COMPUTED", u"SS_IS_IDENTITY"})
      columns.push_back(ResultColumn(std::move(name), SqlType::Int, 0, true));
  if (level != ColumnsLevel::Plain) {
    for (std::u16string name : {u"SS_UDT_CATALOG_NAME", u"SS_UDT_SCHEMA_NAME"})
      columns.push_back(SysnameColumn(std::move(name), true));
    columns.push_back(ResultColumn(u"SS_UDT_ASSEMBLY_TYPE_NAME", SqlType::NVarChar, -1, true));
    for (std::u16string name : {u"SS_XML_SCHEMACOLLECTION_CATALOG_NAME", u"SS_XML_SCHEMACOLLECTION_SCHEMA_NAME",
                                u"SS_XML_SCHEMACOLLECTION_NAME"})
      columns.push_back(SysnameColumn(std::move(name), true));
  }
  columns.push_back(ResultColumn(u"SS_DATA_TYPE", SqlType::Int, 0, true));
  return columns;
}

std::vector<Value> ColumnRow(const CatalogCall& call, const CatalogObject& object, size_t ordinal, bool odbc3,
                             ColumnsLevel level) {
  const ColumnDef& c = object.table.columns[ordinal];
  Value none = std::monostate{};
  std::vector<Value> row = {call.database.name, object.schema, object.table.name, c.name};
  std::optional<std::u16string> columnDefault;
  if (c.defaultValue) columnDefault = c.defaultValue->definition;
  for (Value& value :
       DescriptionValues({c.type, ColumnTypeName(c), c.nullable, columnDefault, static_cast<int64_t>(ordinal + 1)}, odbc3))
    row.push_back(std::move(value));
  if (level == ColumnsLevel::Sql2008)
    for (bool flag : {false, false, false, c.identity}) row.emplace_back(int64_t{flag});
  if (level != ColumnsLevel::Plain) row.insert(row.end(), 6, none);
  row.push_back(none);
  return row;
}

// sp_columns, sp_columns_90 and sp_columns_100: the columns of the matching tables, in table and column order.
int32_t Columns(CatalogCall& call) {
  const Parameter* table = call.Argument(u"table_name");
  if (IsNull(table)) throw SqlError(Msg::ProcedureExpects, call.procedure.name, u"@table_name");
  CheckQualifier(call, call.Argument(u"table_qualifier"));
  bool odbc3 = Odbc3(call.Argument(u"ODBCVer"));
  bool usePattern = IntegerArgument(call.Argument(u"fUsePattern")).value_or(1) != 0;
  std::optional<std::u16string> column = OptionalText(call.Argument(u"column_name"));
  std::vector<std::vector<Value>> rows;
  for (const CatalogObject& object :
       MatchingObjects(call.database, OptionalText(table), OptionalText(call.Argument(u"table_owner")), usePattern))
    for (size_t i = 0; i < object.table.columns.size(); ++i)
      if (NameMatches(column, object.table.columns[i].name, usePattern))
        rows.push_back(ColumnRow(call, object, i, odbc3, LevelOf(call.procedure)));
  SendRowSet(call.session, call.sink, ColumnListColumns(LevelOf(call.procedure)), rows);
  return 0;
}

// sp_pkeys: the primary key's columns in key order.
int32_t PrimaryKeys(CatalogCall& call) {
  const Arguments& a = call.arguments;
  CheckQualifier(call, a.fixed[2]);
  std::optional<CatalogObject> object = NamedObject(call, a.fixed[0], a.fixed[1], u"sp_pkeys");
  std::vector<std::vector<Value>> rows;
  if (object) {
    for (const ColumnDef* column : KeyColumns(object->table))
      rows.push_back({call.database.name, object->schema, object->table.name, column->name,
                      int64_t{column->keyOrdinal}, object->table.primaryKeyName});
  }
  SendRowSet(call.session, call.sink,
             {SysnameColumn(u"TABLE_QUALIFIER", true), SysnameColumn(u"TABLE_OWNER", true), SysnameColumn(u"TABLE_NAME"),
              SysnameColumn(u"COLUMN_NAME"), ResultColumn(u"KEY_SEQ", SqlType::Int), SysnameColumn(u"PK_NAME", true)},
             rows);
  return 0;
}

// The rows of a table, for the cardinality sp_statistics reports.
int64_t RowCount(OpenDatabase& database, const TableDef& table) {
  SqliteStatement count = database.connection->Prepare("SELECT count(*) FROM " + table.physical);
  return count.Step() ? sqlite3_column_int64(count.handle(), 0) : 0;
}

// The nonclustered indexes in the order SQLStatistics lists them: unique
// ones first, then by name.
std::vector<const IndexDef*> StatisticsOrder(const TableDef& table) {
  std::vector<const IndexDef*> order;
  for (const IndexDef& index : table.indexes) order.push_back(&index);
  std::stable_sort(order.begin(), order.end(), [](const IndexDef* a, const IndexDef* b) {
    if (a->Unique() != b->Unique()) return a->Unique();
    return FoldCase(a->name) < FoldCase(b->name);
  });
  return order;
}

// sp_statistics: the table's own statistics row, then one row per column of
// each index: the clustered primary key, then the others (is_unique 'Y':
// the unique ones only).
int32_t Statistics(CatalogCall& call) {
  const Arguments& a = call.arguments;
  CheckQualifier(call, a.fixed[2]);
  std::optional<CatalogObject> object = NamedObject(call, a.fixed[0], a.fixed[1], u"sp_statistics");
  std::optional<std::u16string> index = OptionalText(a.fixed[3]);
  std::vector<std::vector<Value>> rows;
  if (object && object->type == u"TABLE") {
    const TableDef& table = object->table;
    Value cardinality = RowCount(call.database, table);
    Value none = std::monostate{};
    rows.push_back({call.database.name, object->schema, table.name, none, none, none, int64_t{0}, none, none, none,
                    cardinality, none, none});
    if (!table.primaryKeyName.empty() && NameMatches(index, table.primaryKeyName)) {
      constexpr int64_t kClustered = 1;
      for (const ColumnDef* column : KeyColumns(table))
        rows.push_back({call.database.name, object->schema, table.name, int64_t{0}, table.name, table.primaryKeyName,
                        kClustered, int64_t{column->keyOrdinal}, column->name, Ascii(u"A"), cardinality, none, none});
    }
    bool uniqueOnly = EqualsIgnoreCase(OptionalText(a.fixed[4]).value_or(u"N"), u"Y");
    for (const IndexDef* other : StatisticsOrder(table)) {
      if (!NameMatches(index, other->name) || (uniqueOnly && !other->Unique())) continue;
      constexpr int64_t kOther = 3;
      for (size_t k = 0; k < other->columns.size(); ++k)
        rows.push_back({call.database.name, object->schema, table.name, int64_t{other->Unique() ? 0 : 1}, table.name,
                        other->name, kOther, static_cast<int64_t>(k + 1),
                        table.columns[static_cast<size_t>(other->columns[k])].name, Ascii(u"A"),
                        other->Unique() ? cardinality : none, none, none});
    }
  }
  SendRowSet(call.session, call.sink,
             {SysnameColumn(u"TABLE_QUALIFIER", true), SysnameColumn(u"TABLE_OWNER", true), SysnameColumn(u"TABLE_NAME"),
              ResultColumn(u"NON_UNIQUE", SqlType::Int, 0, true), SysnameColumn(u"INDEX_QUALIFIER", true),
              SysnameColumn(u"INDEX_NAME", true), ResultColumn(u"TYPE", SqlType::Int),
              ResultColumn(u"SEQ_IN_INDEX", SqlType::Int, 0, true), SysnameColumn(u"COLUMN_NAME", true),
              ResultColumn(u"COLLATION", SqlType::VarChar, 1, true), ResultColumn(u"CARDINALITY", SqlType::Int, 0, true),
              ResultColumn(u"PAGES", SqlType::Int, 0, true), ResultColumn(u"FILTER_CONDITION", SqlType::VarChar, 128, true)},
             rows);
  return 0;
}

// sp_special_columns: the columns that identify a row (the primary key)
// for col_type R; none for V, since no column changes by itself here.
int32_t SpecialColumns(CatalogCall& call) {
  const Arguments& a = call.arguments;
  CheckQualifier(call, a.fixed[2]);
  std::optional<CatalogObject> object = NamedObject(call, a.fixed[0], a.fixed[1], u"sp_special_columns");
  std::u16string columnType = OptionalText(a.fixed[3]).value_or(u"R");
  bool odbc3 = Odbc3(a.fixed[6]);
  std::vector<std::vector<Value>> rows;
  if (object && EqualsIgnoreCase(columnType, u"R")) {
    constexpr int64_t kScopeTransaction = 1, kNotPseudo = 1;
    for (const ColumnDef* column : KeyColumns(object->table)) {
      const TypeFacts& facts = FactsOf(column->type.type);
      rows.push_back({kScopeTransaction, column->name, OdbcCode(facts, odbc3), ColumnTypeName(*column),
                      int64_t{ColumnSize(column->type)}, int64_t{BufferLength(column->type)},
                      OptionalInteger(DecimalDigits(column->type)), kNotPseudo});
    }
  }
  SendRowSet(call.session, call.sink,
             {ResultColumn(u"SCOPE", SqlType::Int, 0, true), SysnameColumn(u"COLUMN_NAME"),
              ResultColumn(u"DATA_TYPE", SqlType::Int), SysnameColumn(u"TYPE_NAME"),
              ResultColumn(u"PRECISION", SqlType::Int, 0, true), ResultColumn(u"LENGTH", SqlType::Int, 0, true),
              ResultColumn(u"SCALE", SqlType::Int, 0, true), ResultColumn(u"PSEUDO_COLUMN", SqlType::Int, 0, true)},
             rows);
  return 0;
}

// sp_stored_procedures: the system procedures, which are all the server has.
int32_t StoredProcedures(CatalogCall& call) {
  const Arguments& a = call.arguments;
  CheckQualifier(call, a.fixed[2]);
  bool usePattern = IntegerArgument(a.fixed[3]).value_or(1) != 0;
  std::optional<std::u16string> name = OptionalText(a.fixed[0]);
  std::vector<std::u16string> names = CatalogProcedureNames();
  std::sort(names.begin(), names.end());
  std::vector<std::vector<Value>> rows;
  constexpr int64_t kUnknown = -1, kReturnsValue = 2;
  if (NameMatches(OptionalText(a.fixed[1]), u"sys", usePattern)) {
    for (const std::u16string& procedure : names) {
      // SQLProcedures' names carry the procedure's group number, as SQL Server lists them.
      if (NameMatches(name, procedure, usePattern) || NameMatches(name, procedure + u";1", usePattern))
        rows.push_back({call.database.name, std::u16string(u"sys"), procedure + u";1", kUnknown, kUnknown, kUnknown,
                        std::monostate{}, kReturnsValue});
    }
  }
  SendRowSet(call.session, call.sink,
             {SysnameColumn(u"PROCEDURE_QUALIFIER", true), SysnameColumn(u"PROCEDURE_OWNER", true),
              ResultColumn(u"PROCEDURE_NAME", SqlType::NVarChar, 134, true),
              ResultColumn(u"NUM_INPUT_PARAMS", SqlType::Int, 0, true),
              ResultColumn(u"NUM_OUTPUT_PARAMS", SqlType::Int, 0, true),
              ResultColumn(u"NUM_RESULT_SETS", SqlType::Int, 0, true), ResultColumn(u"REMARKS", SqlType::VarChar, 254, true),
              ResultColumn(u"PROCEDURE_TYPE", SqlType::Int, 0, true)},
             rows);
  return 0;
}

// sp_fkeys (SQLForeignKeys): the engine has no foreign keys, so the set is
// empty, with its columns, once its arguments are checked.
int32_t ForeignKeys(CatalogCall& call) {
  const Arguments& a = call.arguments;
  if (IsNull(a.fixed[0]) && IsNull(a.fixed[3])) throw SqlError(Msg::ProcedureExpects, u"sp_fkeys", u"@pktable_name");
  CheckQualifier(call, a.fixed[2]);
  CheckQualifier(call, a.fixed[5]);
  SendRowSet(call.session, call.sink,
             {SysnameColumn(u"PKTABLE_QUALIFIER", true), SysnameColumn(u"PKTABLE_OWNER", true),
              SysnameColumn(u"PKTABLE_NAME"), SysnameColumn(u"PKCOLUMN_NAME"), SysnameColumn(u"FKTABLE_QUALIFIER", true),
              SysnameColumn(u"FKTABLE_OWNER", true), SysnameColumn(u"FKTABLE_NAME"), SysnameColumn(u"FKCOLUMN_NAME"),
              ResultColumn(u"KEY_SEQ", SqlType::Int), ResultColumn(u"UPDATE_RULE", SqlType::Int, 0, true),
              ResultColumn(u"DELETE_RULE", SqlType::Int, 0, true), SysnameColumn(u"FK_NAME", true),
              SysnameColumn(u"PK_NAME", true), ResultColumn(u"DEFERRABILITY", SqlType::Int, 0, true)},
             {});
  return 0;
}

std::vector<Value> TypeRow(const TypeFacts& facts, bool identity, bool downLevel, bool odbc3) {
  Value none = std::monostate{};
  // Before DATETIME2 the drivers knew no such type: the older catalogue offers it as text.
  bool asText = downLevel && facts.downLevelType != facts.odbcType;
  std::u16string name = TypeName(facts.type) + (identity ? u" identity" : u"");
  int64_t code = asText ? facts.downLevelType : OdbcCode(facts, odbc3);
  bool number = facts.radix.has_value();
  return {name,
          code,
          int64_t{facts.columnSize},
          OptionalAscii(facts.literalPrefix),
          OptionalAscii(facts.literalSuffix),
          OptionalAscii(identity ? nullptr : facts.createParams),
          int64_t{identity ? 0 : 1},
          int64_t{facts.caseSensitive},
          int64_t{facts.searchable},
          OptionalInteger(facts.isUnsigned),
          number ? Value(int64_t{facts.money}) : none,
          number ? Value(int64_t{identity}) : none,
          name,
          asText ? none : OptionalInteger(facts.minimumScale),
          asText ? none : OptionalInteger(facts.maximumScale),
          asText ? code : int64_t{facts.sqlDataType},
          asText ? none : OptionalInteger(facts.dateTimeSub),
          OptionalInteger(facts.radix),
          none,
          int64_t{facts.userType}};
}

// sp_datatype_info and sp_datatype_info_100 (SQLGetTypeInfo): the types, or
// those of one ODBC code, ordered by code.
int32_t TypeInfo(CatalogCall& call, bool downLevel) {
  const Arguments& a = call.arguments;
  int64_t wanted = IntegerArgument(a.fixed[0]).value_or(0);
  bool odbc3 = Odbc3(a.fixed[1]);
  std::vector<std::vector<Value>> rows;
  for (const TypeFacts& facts : AllTypeFacts())
    for (bool identity : {false, true}) {
      if (identity && !facts.identityCapable) continue;
      std::vector<Value> row = TypeRow(facts, identity, downLevel, odbc3);
      if (wanted == 0 || std::get<int64_t>(row[1]) == wanted) rows.push_back(std::move(row));
    }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& x, const auto& y) { return std::get<int64_t>(x[1]) < std::get<int64_t>(y[1]); });
  auto small = [](std::u16string name, bool nullable = true) {
    return ResultColumn(std::move(name), SqlType::Int, 0, nullable);
  };
  SendRowSet(call.session, call.sink,
             {SysnameColumn(u"TYPE_NAME"), small(u"DATA_TYPE", false), ResultColumn(u"PRECISION", SqlType::Int, 0, true),
              ResultColumn(u"LITERAL_PREFIX", SqlType::VarChar, 32, true),
              ResultColumn(u"LITERAL_SUFFIX", SqlType::VarChar, 32, true),
              ResultColumn(u"CREATE_PARAMS", SqlType::VarChar, 32, true), small(u"NULLABLE", false),
              small(u"CASE_SENSITIVE", false), small(u"SEARCHABLE", false), small(u"UNSIGNED_ATTRIBUTE"),
              small(u"MONEY"), small(u"AUTO_INCREMENT"), SysnameColumn(u"LOCAL_TYPE_NAME", true),
              small(u"MINIMUM_SCALE"), small(u"MAXIMUM_SCALE"), small(u"SQL_DATA_TYPE", false),
              small(u"SQL_DATETIME_SUB"), ResultColumn(u"NUM_PREC_RADIX", SqlType::Int, 0, true),
              small(u"INTERVAL_PRECISION"), small(u"USERTYPE")},
             rows);
  return 0;
}

using CatalogHandler = int32_t (*)(CatalogCall&);

struct CatalogProcedure {
  std::u16string_view name;
  CatalogHandler run;
};

constexpr std::array<CatalogProcedure, 23> kProcedures = {{
    {u"sp_column_privileges", ColumnPrivileges},
    {u"sp_columns", Columns},
    {u"sp_columns_100", Columns},
    {u"sp_columns_90", Columns},
    {u"sp_databases", [](CatalogCall& c) { return ListDatabases(c.session, c.sink); }},
    {u"sp_datatype_info", [](CatalogCall& c) { return TypeInfo(c, true); }},
    {u"sp_datatype_info_100", [](CatalogCall& c) { return TypeInfo(c, false); }},
    // What FreeTDS asks at TDS 7.2: SQL Server 2005 knew no DATETIME2 either.
    {u"sp_datatype_info_90", [](CatalogCall& c) { return TypeInfo(c, true); }},
    {u"sp_fkeys", ForeignKeys},
    {u"sp_helpdb", [](CatalogCall& c) { return HelpDatabase(c.session, c.Argument(u"dbname"), c.sink); }},
    {u"sp_helptext", HelpText},
    {u"sp_pkeys", PrimaryKeys},
    {u"sp_server_info", [](CatalogCall& c) { return ServerInfo(c.session, c.Argument(u"attribute_id"), c.sink); }},
    {u"sp_special_columns", SpecialColumns},
    {u"sp_sproc_columns", ProcedureColumns},
    {u"sp_sproc_columns_100", ProcedureColumns},
    {u"sp_statistics", Statistics},
    {u"sp_stored_procedures", StoredProcedures},
    {u"sp_table_privileges", TablePrivileges},
    {u"sp_tables", Tables},
    {u"sp_tableswc", TablesOfDatabases},
    {u"sp_who", [](CatalogCall& c) { return Who(c.session, c.Argument(u"loginame"), c.sink); }},
    {u"sp_who2", [](CatalogCall& c) { return WhoInDetail(c.session, c.Argument(u"loginame"), c.sink); }},
}};

}  // namespace

std::vector<std::u16string> CatalogProcedureNames() {
  std::vector<std::u16string> names;
  for (const ProcedureSignature& procedure : SystemProcedures()) names.emplace_back(procedure.name);
  return names;
}

std::optional<int32_t> RunCatalogProcedure(SessionState& session, std::u16string_view name,
                                           const std::vector<Parameter>& arguments, ResultSink& sink) {
  std::optional<ObjectName> parts = ParseObjectNameText(name);
  if (!parts) return std::nullopt;
  for (const CatalogProcedure& procedure : kProcedures) {
    if (!EqualsIgnoreCase(procedure.name, parts->name)) continue;
    const ProcedureSignature& signature = *FindSystemProcedure(procedure.name);
    Arguments split = SplitArguments(signature, arguments);
    OpenDatabase& database = parts->database.empty() ? session.Current() : session.Database(parts->database);
    CatalogCall call{session, database, signature, std::move(split), sink};
    return procedure.run(call);
  }
  return std::nullopt;
}

}  // namespace quillmoor::server
