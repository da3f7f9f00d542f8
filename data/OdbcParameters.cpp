#include "data/OdbcParameters.h"

#include "data/OdbcStatement.h"

namespace quillmoor::data {

namespace {
constexpr SQLULEN kLongestVarChar = 4000;
}

BoundParameters::BoundParameters(OdbcStatement& statement, std::vector<ParameterValue> values)
    : values_(std::move(values)), indicators_(values_.size()), timestamps_(values_.size()) {
  for (std::size_t i = 0; i < values_.size(); ++i) Bind(statement, i);
}

// Wide strings go as SQL_WVARCHAR sized in UTF-16 units (at least 1, which
// drivers require even for the empty string); beyond NVARCHAR's 4000 units
// as SQL_WLONGVARCHAR, which the driver would otherwise cut to 4000.
// Timestamps keep their milliseconds; NULL goes as a typeless wide string.
void BoundParameters::Bind(OdbcStatement& statement, std::size_t index) {
  const auto number = static_cast<SQLUSMALLINT>(index + 1);
  SQLLEN* indicator = &indicators_[index];
  const ParameterValue& value = values_[index];
  if (const auto* text = std::get_if<QString>(&value)) {
    const SQLULEN units = static_cast<SQLULEN>(text->size());
    *indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
    auto* data = const_cast<QChar*>(text->constData());
    const SQLSMALLINT sqlType = units > kLongestVarChar ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                     units == 0 ? 1 : units, 0, data, *indicator, indicator));
  } else if (const auto* stamp = std::get_if<Timestamp>(&value)) {
    SQL_TIMESTAMP_STRUCT& odbc = timestamps_[index];
    odbc = {static_cast<SQLSMALLINT>(stamp->year), stamp->month, stamp->day, stamp->hour,
            stamp->minute, stamp->second, static_cast<SQLUINTEGER>(stamp->nanoseconds)};
    *indicator = sizeof odbc;
    statement.Check(SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                     SQL_TYPE_TIMESTAMP, 23, 3, &odbc, sizeof odbc, indicator));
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
