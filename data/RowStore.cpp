#include "data/RowStore.h"

namespace quillmoor::data {

RowStore::RowStore(std::vector<StoredType> columnTypes) {
  columns_.reserve(columnTypes.size());
  for (StoredType type : columnTypes) columns_.push_back(Column{type, {}, {}, {}, {}, {}});
}

// A null keeps a slot in the column's array so that rows stay aligned.
void RowStore::AppendNull(int column) {
  Column& c = columns_[column];
  c.nulls.push_back(true);
  switch (c.type) {
    case StoredType::Text: c.textEnds.push_back(c.characters.size()); break;
    case StoredType::DateTime: c.timestamps.emplace_back(); break;
    default: c.integers.push_back(0); break;
  }
}

void RowStore::AppendInteger(int column, int64_t value) {
  Column& c = columns_[column];
  c.nulls.push_back(false);
  c.integers.push_back(value);
}

void RowStore::AppendTimestamp(int column, const Timestamp& value) {
  Column& c = columns_[column];
  c.nulls.push_back(false);
  c.timestamps.push_back(value);
}

void RowStore::AppendText(int column, const char16_t* text, std::size_t length) {
  Column& c = columns_[column];
  c.nulls.push_back(false);
  c.characters.insert(c.characters.end(), text, text + length);
  c.textEnds.push_back(c.characters.size());
}

QStringView RowStore::TextView(int row, int column) const {
  const Column& c = columns_[column];
  const std::size_t begin = row == 0 ? 0 : c.textEnds[row - 1];
  const std::size_t end = c.textEnds[row];
  return QStringView(c.characters.data() + begin, static_cast<qsizetype>(end - begin));
}

void RowStore::RemoveRow(int row) {
  for (auto& c : columns_) {
    c.nulls.erase(c.nulls.begin() + row);
    if (c.type == StoredType::Text) {
      const std::size_t begin = row == 0 ? 0 : c.textEnds[row - 1];
      const std::size_t length = c.textEnds[row] - begin;
      c.characters.erase(c.characters.begin() + begin, c.characters.begin() + begin + length);
      c.textEnds.erase(c.textEnds.begin() + row);
      for (auto it = c.textEnds.begin() + row; it != c.textEnds.end(); ++it) *it -= length;
    } else if (c.type == StoredType::DateTime) {
      c.timestamps.erase(c.timestamps.begin() + row);
    } else {
      c.integers.erase(c.integers.begin() + row);
    }
  }
  --rowCount_;
}

}  // namespace quillmoor::data
