// The current row and end flag of a client-side cursor over rowCount rows.
#pragma once

namespace quillmoor::data {

class RowCursor {
 public:
  // A fresh result set: the cursor on its first row, or at the end if empty.
  void Reset(int rowCount);
  // First row; on an empty result the end flag is set and no row is current.
  void First();
  // The following row; on the last row only the end flag is set.
  void Next();
  // A row picked in the grid; out-of-range rows are ignored.
  void MoveTo(int row);
  // After removing a row: the row that took its place, else the new last row.
  void RowRemoved(int row);

  bool Eof() const { return eof_; }
  int Current() const { return current_; }

 private:
  int rowCount_ = 0;
  int current_ = -1;
  bool eof_ = true;
};

}  // namespace quillmoor::data
