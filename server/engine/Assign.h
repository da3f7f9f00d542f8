// A value on its way into a column: converted to the column's type and
// checked against its length and nullability.
#pragma once

#include <string>

#include "server/engine/Convert.h"
#include "server/engine/Schema.h"

namespace quillmoor::server {

// Throws 2628 (naming qualifiedTable and the column) for a text longer than
// the column, unless only blanks would be cut; 515 for NULL into a NOT NULL
// column (operation: INSERT or UPDATE); the conversion errors of Convert.
// CHAR and NCHAR values are padded with blanks to the column's length,
// BINARY values with zeros.
Value AssignToColumn(const TypedValue& value, const ColumnDef& column, const std::u16string& qualifiedTable,
                     DateOrder order, std::u16string_view operation);

// A value of a fixed-length type (CHAR, NCHAR, BINARY) padded to its length.
Value PadToLength(Value value, const TypeDecl& type);

}  // namespace quillmoor::server
