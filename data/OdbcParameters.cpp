#include "data/OdbcParameters.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "data/OdbcStatement.h"

namespace quillmoor::data {

static_assert(sizeof(long long) == sizeof(SQLLEN));

BoundParameters::BoundParameters(OdbcStatement& statement, std::vector<ParameterValue> values)
    : values_(std::move(values)), indicators_(values_.size()), buffers_(values_.size()) {
  for (std::size_t i = 0; i < values_.size(); ++i) Bind(statement, i);
}

// Wide strings go as SQL_WVARCHAR sized in UTF-16 units (at least 1, which
// drivers require even for the empty string), timestamps with milliseconds,
// NULL as a typeless wide string.
void BoundParameters::Bind(OdbcStatement& statement, std::size_t index) {
  const auto number = static_cast<SQLUSMALLINT>(index + 1);
  auto* indicator = reinterpret_cast<SQLLEN*>(&indicators_[index]);
  const ParameterValue& value = values_[index];
  if (const auto* text = std::get_if<QString>(&value)) {
    const SQLULEN units = static_cast<SQLULEN>(text->size());
    *indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
    auto* data = const_cast<QChar*>(text->constData());
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                     units == 0 ? 1 : units, 0, data, *indicator, indicator));
  } else if (const auto* stamp = std::get_if<Timestamp>(&value)) {
    auto& buffer = buffers_[index];
    buffer.resize(sizeof(SQL_TIMESTAMP_STRUCT));
    SQL_TIMESTAMP_STRUCT odbc{static_cast<SQLSMALLINT>(stamp->year), stamp->month, stamp->day, stamp->hour,
                              stamp->minute, stamp->second, static_cast<SQLUINTEGER>(stamp->nanoseconds)};
    std::memcpy(buffer.data(), &odbc, sizeof odbc);
    *indicator = sizeof odbc;
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                     SQL_TYPE_TIMESTAMP, 23, 3, buffer.data(), sizeof odbc, indicator));
  } else if (const auto* integer = std::get_if<int64_t>(&value)) {
    *indicator = sizeof(int64_t);
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                     const_cast<int64_t*>(integer), sizeof(int64_t), indicator));
  } else {
    *indicator = SQL_NULL_DATA;
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0,
                                     nullptr, 0, indicator));
  }
}

}  // namespace quillmoor::data
