#include "data/RowAddressLookup.h"

#include <algorithm>

#include "data/DataError.h"
#include "data/OdbcDiagnostics.h"
#include "data/OdbcPrimaryKeys.h"
#include "data/OdbcStatement.h"

namespace quillmoor::data {
namespace {

QString ColumnText(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  SQLWCHAR buffer[256];
  SQLSMALLINT bytes = 0;
  if (!Succeeded(SQLColAttributeW(statement, column, field, buffer, sizeof buffer, &bytes, nullptr))) return {};
  const qsizetype units = std::min<qsizetype>(bytes / sizeof(SQLWCHAR), 255);
  return QString(reinterpret_cast<const QChar*>(buffer), units);
}

// The origins of the first row set of the text, described without rows;
// empty when the batch has no row set.
std::vector<ColumnOrigin> DescribeOrigins(OdbcConnection& connection, const QString& commandText,
                                          std::vector<ParameterValue> values) {
  OdbcStatement statement(connection);
  BoundParameters bound(statement, std::move(values));
  statement.ExecDirect(u"SET FMTONLY ON;SET NO_BROWSETABLE ON;\r\n"_qs + commandText);
  while (statement.ResultColumnCount() == 0)
    if (!statement.MoreResults()) return {};
  const SQLHSTMT h = statement.Handle();
  std::vector<ColumnOrigin> origins;
  for (int c = 1; c <= statement.ResultColumnCount(); ++c) {
    const auto column = static_cast<SQLUSMALLINT>(c);
    origins.push_back({ColumnText(h, column, SQL_DESC_CATALOG_NAME), ColumnText(h, column, SQL_DESC_SCHEMA_NAME),
                       ColumnText(h, column, SQL_DESC_BASE_TABLE_NAME),
                       ColumnText(h, column, SQL_DESC_BASE_COLUMN_NAME)});
  }
  while (statement.MoreResults()) {
  }
  return origins;
}

// Its own batch, so that it runs whatever the describing batch did.
void SwitchDescribingOff(OdbcConnection& connection) {
  OdbcStatement statement(connection);
  statement.ExecDirect(u"SET FMTONLY OFF;SET NO_BROWSETABLE OFF"_qs);
  while (statement.MoreResults()) {
  }
}

}  // namespace

std::optional<RowAddress> LookUpRowAddress(OdbcConnection& connection, const QString& commandText,
                                           std::vector<ParameterValue> values, const std::vector<FieldDef>& fields) {
  std::vector<ColumnOrigin> origins;
  try {
    origins = DescribeOrigins(connection, commandText, std::move(values));
  } catch (const DataError&) {
    // A server that cannot describe the text leaves the rows read-only.
  }
  SwitchDescribingOff(connection);
  if (origins.size() != fields.size()) return std::nullopt;
  const auto table = CommonBaseTable(origins);
  if (!table) return std::nullopt;
  return AddressRows(*table, PrimaryKeyColumns(connection, *table), origins, fields);
}

}  // namespace quillmoor::data
