// The texts both readers of the server-read figure make of a table's cells,
// written by the same functions on both sides so that their cells compare
// equal: integers in decimal, date-times as "YYYY-MM-DD hh:mm:ss.fff" (as the
// ODBC driver gives a DATETIME as text), texts as their UTF-16 code units.
//
// Cells keeps every cell of one read, so that a figure can check, outside
// its timed runs, that the server's reader and SQLite's saw the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::bench {

// Appends value in decimal.
void AppendInteger(std::u16string& out, int64_t value);

// Appends the date-time ticks (100 ns since 0001-01-01) as
// "YYYY-MM-DD hh:mm:ss.fff", the milliseconds cut, not rounded.
void AppendTimestamp(std::u16string& out, int64_t ticks);

// The cells of one read, row after row; a NULL is kept apart from an empty
// text.
class Cells {
 public:
  // The columns of each row, as the reader learnt them.
  void SetColumns(size_t columns) { columns_ = columns; }
  size_t Columns() const { return columns_; }
  void Add(std::u16string_view text, bool null);
  size_t Count() const { return ends_.size(); }
  std::u16string_view Text(size_t cell) const;
  bool Null(size_t cell) const { return nulls_[cell]; }

 private:
  size_t columns_ = 0;
  std::u16string texts_;
  std::vector<size_t> ends_;
  std::vector<bool> nulls_;
};

// Throws std::runtime_error when the two reads differ: in their columns, in
// a cell (named by its row and column, from 1) or in their number of cells.
void ExpectSameCells(const Cells& subject, std::string_view subjectName, const Cells& baseline,
                     std::string_view baselineName);

}  // namespace quillmoor::bench
