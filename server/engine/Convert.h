// SQL Server's implicit conversions between the engine's types.
#pragma once

#include <string>

#include "server/common/DateTime.h"
#include "server/common/Values.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

struct TypedValue {
  Value value;
  TypeDecl type;
  // The NULL literal: it has no type of its own and takes the type of what
  // it meets (NULL + 'a' is a VARCHAR, ISNULL(NULL, 'a') is 'a').
  bool untyped = false;
};

// Refuses a conversion the types alone rule out, as SQL Server does when it
// compiles the statement: 257 (DATETIME into INT), 206 (INT into DATETIME2).
void CheckConversion(const TypeDecl& from, const TypeDecl& to);

// Converts value, of type from, to type to as an implicit conversion does:
// texts keep their full length (the caller decides what a too-long text
// means), DATETIME rounds to its 1/300 s ticks, DATETIME2 to its scale.
// Throws SqlError (245, 241, 242, 257, 8115, ...) when SQL Server would.
Value Convert(const Value& value, const TypeDecl& from, const TypeDecl& to, DateOrder order);


// A text's length in its type's units: UTF-16 code units for the N types,
// bytes for VARCHAR.
size_t TextLength(const Value& value);

// The first length units of a text value.
Value TruncateText(const Value& value, size_t length);

// A value as the text of a message (the truncated value of 2628, a key of 2627).
std::u16string DisplayText(const Value& value);

}  // namespace quillmoor::server
