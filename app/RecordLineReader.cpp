#include "app/RecordLineReader.h"

#include "data/TextAppender.h"

namespace quillmoor::app {

RecordLineReader::RecordLineReader(const data::Query& query, QString firstColumn, QString secondColumn)
    : query_(query), firstColumn_(std::move(firstColumn)), secondColumn_(std::move(secondColumn)) {}

// Room is made once for the whole line, and the field texts are copied in
// place.
void RecordLineReader::AppendCurrentLine(QString& out) {
  if (!fields_) {
    fields_.emplace(std::array<data::Field, steps::kRecordLineFields>{
        query_.FieldByName(QStringLiteral("Id")), query_.FieldByName(firstColumn_), query_.FieldByName(secondColumn_),
        query_.FieldByName(QStringLiteral("Date"))});
  }
  std::array<QStringView, steps::kRecordLineFields> texts;
  qsizetype room = steps::kRecordLineFields - 1;
  for (int field = 0; field < steps::kRecordLineFields; ++field) {
    texts[field] = (*fields_)[field].AsWideTextView(scratch_[field]);
    room += texts[field].size();
  }
  data::TextAppender line(out, room);
  steps::WriteRecordLine([&](int field) { line.Put(texts[field]); }, [&] { line.Put(u','); });
}

}  // namespace quillmoor::app
