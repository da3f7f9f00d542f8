#include "data/DeleteStatement.h"

#include "steps/Statements.h"

namespace quillmoor::data {
namespace {

QString BaseColumnName(const ColumnOrigin& origin, const FieldDef& field) {
  return origin.column.isEmpty() ? field.name : origin.column;
}

}  // namespace

std::optional<BaseTable> CommonBaseTable(const std::vector<ColumnOrigin>& origins) {
  std::optional<BaseTable> common;
  for (const auto& origin : origins) {
    if (origin.table.isEmpty()) continue;
    const BaseTable table{origin.catalog, origin.schema, origin.table};
    if (!common) {
      common = table;
    } else if (common->table.compare(table.table, Qt::CaseInsensitive) != 0 ||
               common->schema.compare(table.schema, Qt::CaseInsensitive) != 0 ||
               common->catalog.compare(table.catalog, Qt::CaseInsensitive) != 0) {
      return std::nullopt;
    }
  }
  return common;
}

std::optional<RowAddress> AddressRows(const BaseTable& table, const QStringList& keyNames,
                                      const std::vector<ColumnOrigin>& origins, const std::vector<FieldDef>& fields) {
  if (keyNames.isEmpty()) return std::nullopt;
  RowAddress address{table, {}, keyNames};
  for (const QString& key : keyNames) {
    int found = -1;
    for (std::size_t c = 0; c < origins.size() && found < 0; ++c) {
      if (!origins[c].table.isEmpty() && BaseColumnName(origins[c], fields[c]).compare(key, Qt::CaseInsensitive) == 0)
        found = static_cast<int>(c);
    }
    if (found < 0) return std::nullopt;
    address.keyColumns.push_back(found);
  }
  return address;
}

QString DeleteStatementText(const RowAddress& address) {
  QString target;
  if (!address.table.catalog.isEmpty()) target += steps::QuoteIdentifier(address.table.catalog) + u'.';
  if (!address.table.schema.isEmpty()) target += steps::QuoteIdentifier(address.table.schema) + u'.';
  else if (!target.isEmpty()) target += u'.';
  target += steps::QuoteIdentifier(address.table.table);
  QStringList conditions;
  for (const QString& key : address.keyNames) conditions.append(steps::QuoteIdentifier(key) + u" = ?"_qs);
  return u"DELETE FROM "_qs + target + u" WHERE "_qs + conditions.join(u" AND "_qs);
}

}  // namespace quillmoor::data
