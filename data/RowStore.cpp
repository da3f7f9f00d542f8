#include "data/RowStore.h"

namespace quillmoor::data {

RowStore::RowStore(std::vector<StoredType> columnTypes) {
  columns_.reserve(columnTypes.size());
  for (StoredType type : columnTypes) columns_.push_back(Column{type, {}, {}});
}

RowStore::ColumnChunk& RowStore::AppendingChunk(Column& column) {
  if (rowCount_ % kChunkRows == 0 && column.chunks.size() == static_cast<std::size_t>(rowCount_ / kChunkRows)) {
    ColumnChunk chunk;
    switch (column.type) {
      case StoredType::Text:
        chunk.textEnds = std::make_unique_for_overwrite<uint32_t[]>(kChunkRows);
        // Room for as much text as the chunk before held: the texts of a
        // column are mostly alike, so the chunk seldom grows by copying.
        if (!column.chunks.empty()) chunk.characters.reserve(column.chunks.back().characters.size());
        break;
      case StoredType::DateTime: chunk.timestamps = std::make_unique_for_overwrite<Timestamp[]>(kChunkRows); break;
      default: chunk.integers = std::make_unique_for_overwrite<int64_t[]>(kChunkRows); break;
    }
    column.chunks.push_back(std::move(chunk));
  }
  return column.chunks.back();
}

// A null keeps a slot in the column's chunk so that rows stay aligned.
void RowStore::AppendNull(int column) {
  Column& c = columns_[column];
  ColumnChunk& chunk = AppendingChunk(c);
  c.nulls.push_back(true);
  const int slot = rowCount_ % kChunkRows;
  switch (c.type) {
    case StoredType::Text: chunk.textEnds[slot] = static_cast<uint32_t>(chunk.characters.size()); break;
    case StoredType::DateTime: chunk.timestamps[slot] = Timestamp{}; break;
    default: chunk.integers[slot] = 0; break;
  }
}

void RowStore::AppendInteger(int column, int64_t value) {
  Column& c = columns_[column];
  AppendingChunk(c).integers[rowCount_ % kChunkRows] = value;
  c.nulls.push_back(false);
}

void RowStore::AppendTimestamp(int column, const Timestamp& value) {
  Column& c = columns_[column];
  AppendingChunk(c).timestamps[rowCount_ % kChunkRows] = value;
  c.nulls.push_back(false);
}

void RowStore::AppendText(int column, const char16_t* text, std::size_t length) {
  Column& c = columns_[column];
  ColumnChunk& chunk = AppendingChunk(c);
  chunk.characters.insert(chunk.characters.end(), text, text + length);
  chunk.textEnds[rowCount_ % kChunkRows] = static_cast<uint32_t>(chunk.characters.size());
  c.nulls.push_back(false);
}

QStringView RowStore::TextView(int row, int column) const {
  const ColumnChunk& chunk = Chunk(row, column);
  const int slot = row % kChunkRows;
  const uint32_t begin = slot == 0 ? 0 : chunk.textEnds[slot - 1];
  return QStringView(chunk.characters.data() + begin, static_cast<qsizetype>(chunk.textEnds[slot] - begin));
}

void RowStore::CopyRow(const RowStore& from, int row) {
  for (int column = 0; column < ColumnCount(); ++column) {
    if (from.IsNull(row, column)) {
      AppendNull(column);
      continue;
    }
    switch (TypeOf(column)) {
      case StoredType::Text: {
        const QStringView text = from.TextView(row, column);
        AppendText(column, reinterpret_cast<const char16_t*>(text.data()), static_cast<std::size_t>(text.size()));
        break;
      }
      case StoredType::DateTime: AppendTimestamp(column, from.TimestampAt(row, column)); break;
      default: AppendInteger(column, from.Integer(row, column)); break;
    }
  }
  EndRow();
}

// The rows after it move up one: the store is built again without it (a
// delete is one user action; reading rows is what has to be fast).
void RowStore::RemoveRow(int row) {
  std::vector<StoredType> types;
  for (const Column& c : columns_) types.push_back(c.type);
  RowStore kept(std::move(types));
  for (int r = 0; r < rowCount_; ++r)
    if (r != row) kept.CopyRow(*this, r);
  *this = std::move(kept);
}

}  // namespace quillmoor::data
