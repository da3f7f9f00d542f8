// The rows of an open result set, held column by column in chunks of a fixed
// number of rows: integers and timestamps in flat arrays, the texts of a
// chunk in one UTF-16 buffer with end offsets. A row costs little more than
// its values, and appending never moves what is already stored: reading a
// large result grows no array by copying it, and every block stays small
// enough to be reused by the next result set.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillmoor::data {

enum class StoredType { Integer, Boolean, DateTime, Text };

// A date and time as the server sent it, without a time zone.
struct Timestamp {
  int16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint32_t nanoseconds = 0;
};

class RowStore {
 public:
  static constexpr int kChunkRows = 4096;

  RowStore() = default;
  explicit RowStore(std::vector<StoredType> columnTypes);

  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int RowCount() const { return rowCount_; }
  StoredType TypeOf(int column) const { return columns_[column].type; }

  // A row is appended column by column, left to right, then closed by EndRow.
  void AppendNull(int column);
  void AppendInteger(int column, int64_t value);
  void AppendTimestamp(int column, const Timestamp& value);
  void AppendText(int column, const char16_t* text, std::size_t length);
  void EndRow() { ++rowCount_; }

  bool IsNull(int row, int column) const { return columns_[column].nulls[row]; }
  int64_t Integer(int row, int column) const { return Chunk(row, column).integers[row % kChunkRows]; }
  const Timestamp& TimestampAt(int row, int column) const { return Chunk(row, column).timestamps[row % kChunkRows]; }
  QString Text(int row, int column) const { return TextView(row, column).toString(); }
  // Valid until the store changes.
  QStringView TextView(int row, int column) const;

  void RemoveRow(int row);

 private:
  // kChunkRows rows of one column; only the member of its type is used.
  struct ColumnChunk {
    std::unique_ptr<int64_t[]> integers;      // Integer and Boolean
    std::unique_ptr<Timestamp[]> timestamps;  // DateTime
    std::vector<char16_t> characters;         // Text: the chunk's values back to back
    std::unique_ptr<uint32_t[]> textEnds;     // Text: end of each row's value in characters
  };
  struct Column {
    StoredType type;
    std::vector<bool> nulls;
    std::vector<ColumnChunk> chunks;
  };
  const ColumnChunk& Chunk(int row, int column) const { return columns_[column].chunks[row / kChunkRows]; }
  // The chunk the row being appended goes to, made when it is the first.
  ColumnChunk& AppendingChunk(Column& column);
  void CopyRow(const RowStore& from, int row);

  std::vector<Column> columns_;
  int rowCount_ = 0;
};

}  // namespace quillmoor::data
