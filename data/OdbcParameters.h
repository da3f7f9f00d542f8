// Binding input values to the '?' markers of a statement, by position.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

#include "data/RowStore.h"

namespace quillmoor::data {

class OdbcStatement;

// NULL, a wide string, a local date and time, or an integer.
using ParameterValue = std::variant<std::monostate, QString, Timestamp, int64_t>;

// Keeps the values and their length indicators alive for as long as the
// statement may read them, i.e. until the execution has returned.
class BoundParameters {
 public:
  BoundParameters(OdbcStatement& statement, std::vector<ParameterValue> values);
  BoundParameters(const BoundParameters&) = delete;
  BoundParameters& operator=(const BoundParameters&) = delete;

 private:
  void Bind(OdbcStatement& statement, std::size_t index);
  std::vector<ParameterValue> values_;
  std::vector<SQLLEN> indicators_;
  std::vector<SQL_TIMESTAMP_STRUCT> timestamps_;  // one slot per parameter, used by date-times
};

}  // namespace quillmoor::data
