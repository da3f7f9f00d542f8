// The rows of an open result set, held column by column: integers and
// timestamps in flat arrays, the text of a column in one UTF-16 buffer with
// end offsets, so that a row costs little more than its values.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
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
  int64_t Integer(int row, int column) const { return columns_[column].integers[row]; }
  const Timestamp& TimestampAt(int row, int column) const { return columns_[column].timestamps[row]; }
  QString Text(int row, int column) const { return TextView(row, column).toString(); }
  // Valid until the store changes.
  QStringView TextView(int row, int column) const;

  void RemoveRow(int row);

 private:
  struct Column {
    StoredType type;
    std::vector<bool> nulls;
    std::vector<int64_t> integers;       // Integer and Boolean
    std::vector<Timestamp> timestamps;   // DateTime
    std::vector<char16_t> characters;    // Text: every value back to back
    std::vector<std::size_t> textEnds;   // Text: end of each row's value
  };
  std::vector<Column> columns_;
  int rowCount_ = 0;
};

}  // namespace quillmoor::data
