// The comma-joined line of the query's current row: the fields Id, the two
// named text columns and Date, as text.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "data/Query.h"

namespace quillmoor::app {

class RecordLineReader {
 public:
  RecordLineReader(const data::Query& query, QString firstColumn, QString secondColumn);

  // The line of the current row, valid until the next call. The four fields
  // are looked up by name the first time (a missing one fails then, with the
  // field-not-found error) and reused for later rows of the same result set.
  QStringView CurrentLine();

 private:
  const data::Query& query_;
  QString firstColumn_;
  QString secondColumn_;
  std::optional<std::array<data::Field, 4>> fields_;
  // Room for the formatted values, reused from row to row.
  std::array<QString, 4> scratch_;
  QString line_;
};

}  // namespace quillmoor::app
