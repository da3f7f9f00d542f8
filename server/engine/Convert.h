// SQL Server's implicit conversions between the engine's types.
#pragma once

#include <array>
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
// The same for CAST and CONVERT, which allow more: 529 (INT into DATETIME2).
void CheckExplicitConversion(const TypeDecl& from, const TypeDecl& to);

// Converts without the implicit check (CAST and CONVERT have checked).
Value ConvertValue(const Value& value, const TypeDecl& from, const TypeDecl& to, DateOrder order);

// A value as text the way its type writes it: DATE as yyyy-mm-dd, TIME as
// hh:mm:ss with its scale's digits, the others as DisplayText.
std::u16string TextOfType(const Value& value, const TypeDecl& type);
// FLOAT and REAL as SQL Server writes them by default: six significant
// digits, 1.23457e+006 beyond.
std::u16string FloatText(double value);
// A UNIQUEIDENTIFIER in its upper-case 36 characters.
std::u16string GuidText(const Guid& value);

// Converts value, of type from, to type to as an implicit conversion does:
// texts keep their full length (the caller decides what a too-long text
// means), DATETIME rounds to its 1/300 s ticks, DATETIME2 to its scale.
// Throws SqlError (245, 241, 242, 257, 8115, ...) when SQL Server would.
Value Convert(const Value& value, const TypeDecl& from, const TypeDecl& to, DateOrder order);


// The order of two values already of one type (not texts: their order is
// their collation's).
int CompareConverted(const Value& a, const Value& b);

// The significance of a UNIQUEIDENTIFIER's bytes, most significant first:
// SQL Server compares the last group first.
const std::array<int, 16>& GuidSortOrder();

// A text's length in its type's units: UTF-16 code units for the N types,
// bytes for VARCHAR.
size_t TextLength(const Value& value);

// The first length units of a text value.
Value TruncateText(const Value& value, size_t length);

// A value as the text of a message (the truncated value of 2628, a key of 2627).
std::u16string DisplayText(const Value& value);

}  // namespace quillmoor::server
