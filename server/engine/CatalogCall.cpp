#include "server/engine/CatalogCall.h"

#include <algorithm>

#include "server/engine/CatalogResults.h"
#include "server/engine/Collation.h"
#include "server/common/Errors.h"
#include "server/common/Text.h"
#include "server/engine/TextMatch.h"

namespace quillmoor::server {

const Parameter* CatalogCall::Argument(std::u16string_view formal) const {
  for (size_t i = 0; i < procedure.parameters.size(); ++i)
    if (EqualsIgnoreCase(procedure.parameters[i].name, formal)) return arguments.fixed[i];
  return nullptr;
}

bool NameMatches(const std::optional<std::u16string>& argument, std::u16string_view name, bool usePattern) {
  if (!argument) return true;
  return usePattern ? MatchesLike(name, *argument, std::nullopt, ServerCollation().rule) : EqualsIgnoreCase(name, *argument);
}

void CheckQualifier(const CatalogCall& call, const Parameter* qualifier) {
  std::optional<std::u16string> name = OptionalText(qualifier);
  if (name && !name->empty() && !EqualsIgnoreCase(*name, call.database.name))
    throw SqlError(Msg::QualifierNotCurrentDatabase);
}

bool Odbc3(const Parameter* version) {
  std::optional<int64_t> v = IntegerArgument(version);
  return v && *v >= 3;
}

int64_t OdbcCode(const TypeFacts& facts, bool odbc3) { return odbc3 ? facts.odbcType : facts.odbc2Type; }

bool NameLess(std::u16string_view a, std::u16string_view b) { return FoldCase(a) < FoldCase(b); }

std::vector<CatalogObject> MatchingObjects(OpenDatabase& database, const std::optional<std::u16string>& name,
                                           const std::optional<std::u16string>& owner, bool usePattern) {
  std::vector<CatalogObject> found;
  for (CatalogObject& object : ListObjects(database))
    if (NameMatches(name, object.table.name, usePattern) && NameMatches(owner, object.schema, usePattern))
      found.push_back(std::move(object));
  std::stable_sort(found.begin(), found.end(), [](const CatalogObject& a, const CatalogObject& b) {
    if (a.type != b.type) return a.type < b.type;
    if (!EqualsIgnoreCase(a.schema, b.schema)) return NameLess(a.schema, b.schema);
    return NameLess(a.table.name, b.table.name);
  });
  return found;
}

std::vector<ColumnInfo> DescriptionColumns() {
  return {ResultColumn(u"DATA_TYPE", SqlType::Int),
          SysnameColumn(u"TYPE_NAME"),
          ResultColumn(u"PRECISION", SqlType::Int, 0, true),
          ResultColumn(u"LENGTH", SqlType::Int, 0, true),
          ResultColumn(u"SCALE", SqlType::Int, 0, true),
          ResultColumn(u"RADIX", SqlType::Int, 0, true),
          ResultColumn(u"NULLABLE", SqlType::Int),
          ResultColumn(u"REMARKS", SqlType::VarChar, 254, true),
          ResultColumn(u"COLUMN_DEF", SqlType::NVarChar, 4000, true),
          ResultColumn(u"SQL_DATA_TYPE", SqlType::Int),
          ResultColumn(u"SQL_DATETIME_SUB", SqlType::Int, 0, true),
          ResultColumn(u"CHAR_OCTET_LENGTH", SqlType::Int, 0, true),
          ResultColumn(u"ORDINAL_POSITION", SqlType::Int),
          ResultColumn(u"IS_NULLABLE", SqlType::VarChar, 254, true)};
}

std::vector<Value> DescriptionValues(const Described& d, bool odbc3) {
  const TypeFacts& facts = FactsOf(d.type.type);
  Value none = std::monostate{};
  Value octets = IsText(d.type.type) ? Value(int64_t{BufferLength(d.type)}) : none;
  return {OdbcCode(facts, odbc3),
          d.typeName,
          int64_t{ColumnSize(d.type)},
          int64_t{BufferLength(d.type)},
          OptionalInteger(DecimalDigits(d.type)),
          OptionalInteger(facts.radix),
          int64_t{d.nullable},
          none,
          d.columnDefault ? Value(*d.columnDefault) : none,
          int64_t{facts.sqlDataType},
          OptionalInteger(facts.dateTimeSub),
          octets,
          d.ordinal,
          Ascii(d.nullable ? u"YES" : u"NO")};
}

}  // namespace quillmoor::server
