// sp_table_privileges and sp_column_privileges (ODBC's SQLTablePrivileges
// and SQLColumnPrivileges). Every login here is the owner of every
// database, dbo, who holds every right on its tables and may grant them.
#include <algorithm>

#include "server/engine/CatalogCall.h"
#include "server/engine/CatalogResults.h"
#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

constexpr std::u16string_view kOwner = u"dbo";
// In the order the procedures list them, which is alphabetical.
constexpr std::u16string_view kTableRights[] = {u"DELETE", u"INSERT", u"REFERENCES", u"SELECT", u"UPDATE"};
constexpr std::u16string_view kColumnRights[] = {u"INSERT", u"REFERENCES", u"SELECT", u"UPDATE"};

std::vector<ColumnInfo> RightColumns(bool perColumn) {
  std::vector<ColumnInfo> columns = {SysnameColumn(u"TABLE_QUALIFIER", true), SysnameColumn(u"TABLE_OWNER", true),
                                     SysnameColumn(u"TABLE_NAME")};
  if (perColumn) columns.push_back(SysnameColumn(u"COLUMN_NAME"));
  for (ColumnInfo column : {SysnameColumn(u"GRANTOR", true), SysnameColumn(u"GRANTEE"),
                            ResultColumn(u"PRIVILEGE", SqlType::VarChar, 32), ResultColumn(u"IS_GRANTABLE", SqlType::VarChar, 3, true)})
    columns.push_back(std::move(column));
  return columns;
}

const Parameter* RequiredTable(const CatalogCall& call) {
  const Parameter* table = call.Argument(u"table_name");
  if (IsNull(table)) throw SqlError(Msg::ProcedureExpects, call.procedure.name, u"@table_name");
  return table;
}

}  // namespace

// The rights on every matching table, by table and then right.
int32_t TablePrivileges(CatalogCall& call) {
  std::optional<std::u16string> name = OptionalText(RequiredTable(call));
  CheckQualifier(call, call.Argument(u"table_qualifier"));
  bool usePattern = IntegerArgument(call.Argument(u"fUsePattern")).value_or(1) != 0;
  std::vector<std::vector<Value>> rows;
  for (const CatalogObject& object :
       MatchingObjects(call.database, name, OptionalText(call.Argument(u"table_owner")), usePattern)) {
    if (object.type != u"TABLE") continue;
    for (std::u16string_view right : kTableRights)
      rows.push_back({call.database.name, object.schema, object.table.name, std::u16string(kOwner),
                      std::u16string(kOwner), Ascii(right), Ascii(u"YES")});
  }
  SendRowSet(call.session, call.sink, RightColumns(false), rows);
  return 0;
}

// The rights on each matching column of one table, by column name and then right.
int32_t ColumnPrivileges(CatalogCall& call) {
  std::u16string name = TextArgument(RequiredTable(call));
  CheckQualifier(call, call.Argument(u"table_qualifier"));
  std::optional<std::u16string> column = OptionalText(call.Argument(u"column_name"));
  std::optional<CatalogObject> object = FindObject(call.database, TextArgument(call.Argument(u"table_owner")), name);
  std::vector<const ColumnDef*> columns;
  if (object && object->type == u"TABLE")
    for (const ColumnDef& c : object->table.columns)
      if (NameMatches(column, c.name)) columns.push_back(&c);
  std::stable_sort(columns.begin(), columns.end(),
                   [](const ColumnDef* a, const ColumnDef* b) { return NameLess(a->name, b->name); });
  std::vector<std::vector<Value>> rows;
  for (const ColumnDef* c : columns)
    for (std::u16string_view right : kColumnRights)
      rows.push_back({call.database.name, object->schema, object->table.name, c->name, std::u16string(kOwner),
                      std::u16string(kOwner), Ascii(right), Ascii(u"YES")});
  SendRowSet(call.session, call.sink, RightColumns(true), rows);
  return 0;
}

}  // namespace quillmoor::server
