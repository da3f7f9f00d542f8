#include "data/RowCursor.h"

namespace quillmoor::data {

void RowCursor::Reset(int rowCount) {
  rowCount_ = rowCount;
  First();
}

void RowCursor::First() {
  current_ = rowCount_ > 0 ? 0 : -1;
  eof_ = rowCount_ == 0;
}

void RowCursor::Next() {
  if (eof_) return;
  if (current_ + 1 < rowCount_) ++current_;
  else eof_ = true;
}

void RowCursor::MoveTo(int row) {
  if (row < 0 || row >= rowCount_) return;
  current_ = row;
  eof_ = false;
}

void RowCursor::RowRemoved(int row) {
  --rowCount_;
  if (rowCount_ == 0) {
    current_ = -1;
    eof_ = true;
    return;
  }
  if (row < current_ || current_ >= rowCount_) --current_;
  eof_ = false;
}

}  // namespace quillmoor::data
