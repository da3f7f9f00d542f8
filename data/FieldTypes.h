// One row per SQL type a result column can have: how the result reader binds
// the column (the C type it asks the driver for and the room a value takes),
// how a fetched value is kept in the row store, how a kept value reads as the
// text that the grid and the memo show, and how the grid aligns and sizes
// the column. Adding a type is adding a row; a type the table does not know
// is read as wide text of any length.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <vector>

#include "data/Query.h"
#include "data/RowStore.h"

namespace quillmoor::data {

class FieldTextFormatter;

// A result column as the driver describes it.
struct ColumnDescription {
  int sqlType = 0;
  std::size_t size = 0;  // characters, bytes or digits, as the type counts them
  int digits = 0;        // the scale of an exact number
};

// Bound room per row that no value outgrows: every column of a result with
// such room is fetched in blocks of rows, others row by row.
inline constexpr std::size_t kUnbounded = 0;

// How values of a column travel from the driver.
struct ColumnBinding {
  int cType = 0;
  // Room a value takes when bound, or kUnbounded: read in pieces.
  std::size_t elementBytes = kUnbounded;
  // The terminator the driver writes after a text, inside elementBytes.
  std::size_t terminatorBytes = 0;
  // True when the driver's length indicator gives the value's size; false
  // for fixed C types, whose value fills elementBytes.
  bool sized = false;
};

struct FieldType {
  int sqlType;  // as SQLDescribeCol reports it
  const char* name;
  FieldKind kind;
  StoredType stored;
  ColumnBinding (*bind)(const ColumnDescription& column);
  // Appends one fetched value of `bytes` bytes (a text's terminator left
  // out) to the store's column.
  void (*keep)(RowStore& rows, int column, const unsigned char* value, std::size_t bytes,
               const ColumnDescription& described);
  // The text of a kept, non-null value, valid until the store changes, the
  // formatter formats again or scratch is used again: a formatted value is
  // written into scratch (grown when it is too small) or lies in the
  // formatter's last texts. nullptr when the kept text is the value's text
  // as it stands.
  QStringView (*text)(const FieldTextFormatter& formatter, const RowStore& rows, int row, int column,
                      std::vector<char16_t>& scratch);
  bool rightAligned;  // numbers stand at the right of their cells
  int displayChars;   // the grid's width of the column, in digits of its font
};

// The row of a SQL type; the row for text of any length when no row has it.
const FieldType& FieldTypeFor(int sqlType);

}  // namespace quillmoor::data
