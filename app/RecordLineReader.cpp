#include "app/RecordLineReader.h"

#include "steps/Statements.h"

namespace quillmoor::app {

RecordLineReader::RecordLineReader(const data::Query& query, QString firstColumn, QString secondColumn)
    : query_(query), firstColumn_(std::move(firstColumn)), secondColumn_(std::move(secondColumn)) {}

QString RecordLineReader::CurrentLine() {
  if (!fields_) {
    fields_.emplace(std::array<data::Field, 4>{query_.FieldByName(QStringLiteral("Id")), query_.FieldByName(firstColumn_),
                                               query_.FieldByName(secondColumn_),
                                               query_.FieldByName(QStringLiteral("Date"))});
  }
  const auto& [id, first, second, date] = *fields_;
  return steps::RecordLine(id.AsWideText(), first.AsWideText(), second.AsWideText(), date.AsWideText());
}

}  // namespace quillmoor::app
