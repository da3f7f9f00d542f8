// The table and key through which a row of a result set can be deleted.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "data/Query.h"

namespace quillmoor::data {

// Where a column came from, as far as the server told (browse information).
struct ColumnOrigin {
  QString catalog, schema, table, column;
};

struct BaseTable {
  QString catalog, schema, table;
};

// The one table every column with an origin comes from; none when the server
// named no table, or several (a join).
std::optional<BaseTable> CommonBaseTable(const std::vector<ColumnOrigin>& origins);

struct RowAddress {
  BaseTable table;
  std::vector<int> keyColumns;  // result-set columns holding the key
  QStringList keyNames;         // their names in the base table
};

// Finds every key column among the result's columns by its base-table name;
// none when the key is empty or a key column is missing from the result.
std::optional<RowAddress> AddressRows(const BaseTable& table, const QStringList& keyNames,
                                      const std::vector<ColumnOrigin>& origins, const std::vector<FieldDef>& fields);

// DELETE FROM "catalog"."schema"."table" WHERE "k1" = ? AND ...
QString DeleteStatementText(const RowAddress& address);

}  // namespace quillmoor::data
