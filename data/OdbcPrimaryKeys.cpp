#include "data/OdbcPrimaryKeys.h"

#include <sql.h>
#include <sqlext.h>

#include <map>

#include "data/DataError.h"
#include "data/OdbcDiagnostics.h"
#include "data/OdbcStatement.h"

namespace quillmoor::data {
namespace {

SQLWCHAR* OrNull(const QString& text) { return text.isEmpty() ? nullptr : Wide(text); }

}  // namespace

QStringList PrimaryKeyColumns(OdbcConnection& connection, const BaseTable& table) {
  OdbcStatement statement(connection);
  const SQLRETURN rc =
      SQLPrimaryKeysW(statement.Handle(), OrNull(table.catalog), static_cast<SQLSMALLINT>(table.catalog.size()),
                      OrNull(table.schema), static_cast<SQLSMALLINT>(table.schema.size()), Wide(table.table),
                      static_cast<SQLSMALLINT>(table.table.size()));
  if (!Succeeded(rc)) return {};
  // Result columns: 4 COLUMN_NAME, 5 KEY_SEQ.
  std::map<int, QString> bySequence;
  while (Succeeded(SQLFetch(statement.Handle()))) {
    SQLWCHAR column[256];
    SQLLEN columnLength = 0, sequenceLength = 0;
    SQLSMALLINT sequence = 0;
    if (!Succeeded(SQLGetData(statement.Handle(), 4, SQL_C_WCHAR, column, sizeof column, &columnLength)) ||
        !Succeeded(SQLGetData(statement.Handle(), 5, SQL_C_SSHORT, &sequence, 0, &sequenceLength)) ||
        columnLength == SQL_NULL_DATA || columnLength < 0)
      return {};
    const auto units = std::min<qsizetype>(columnLength / sizeof(SQLWCHAR), 255);
    bySequence[sequence] = QString(reinterpret_cast<const QChar*>(column), units);
  }
  QStringList names;
  for (auto& [sequence, column] : bySequence) names.append(column);
  return names;
}

}  // namespace quillmoor::data
