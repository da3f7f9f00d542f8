#include "app/RecordLineReader.h"

#include "steps/Statements.h"

namespace quillmoor::app {

RecordLineReader::RecordLineReader(const data::Query& query, QString firstColumn, QString secondColumn)
    : query_(query), firstColumn_(std::move(firstColumn)), secondColumn_(std::move(secondColumn)) {}

QStringView RecordLineReader::CurrentLine() {
  if (!fields_) {
    fields_.emplace(std::array<data::Field, 4>{query_.FieldByName(QStringLiteral("Id")), query_.FieldByName(firstColumn_),
                                               query_.FieldByName(secondColumn_),
                                               query_.FieldByName(QStringLiteral("Date"))});
  }
  const auto& [id, first, second, date] = *fields_;
  steps::RecordLine(line_, id.AsWideTextView(scratch_[0]), first.AsWideTextView(scratch_[1]),
                    second.AsWideTextView(scratch_[2]), date.AsWideTextView(scratch_[3]));
  return line_;
}

}  // namespace quillmoor::app
