// The comma-joined line of the query's current row: the fields Id, the two
// named text columns and Date, as text.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "data/Query.h"
#include "steps/Statements.h"

namespace quillmoor::app {

class RecordLineReader {
 public:
  RecordLineReader(const data::Query& query, QString firstColumn, QString secondColumn);

  // Appends the line of the current row to out. The four fields are looked
  // up by name the first time (a missing one fails then, with the
  // field-not-found error) and reused for later rows of the same result set.
  void AppendCurrentLine(QString& out);

 private:
  const data::Query& query_;
  QString firstColumn_;
  QString secondColumn_;
  std::optional<std::array<data::Field, steps::kRecordLineFields>> fields_;
  // Room for the formatted values, reused from row to row.
  std::array<std::vector<char16_t>, steps::kRecordLineFields> scratch_;
};

}  // namespace quillmoor::app
