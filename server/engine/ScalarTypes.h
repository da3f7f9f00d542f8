// The rules that give an operation its result type: SQL Server's data type
// precedence among the engine's types, and the lengths of texts.
#pragma once

#include "server/engine/Convert.h"

namespace quillmoor::server {

// Higher wins an implicit conversion (the type table's precedence).
int Precedence(SqlType type);

// The type both operands convert to; a NULL literal (untyped) takes the other's.
TypeDecl HigherType(const TypedValue& a, const TypedValue& b);

// The longest text of the type kind without MAX: 4000 characters for the N
// types, 8000 bytes for VARCHAR.
int32_t MaxTextLength(SqlType type);

// Texts of the result type: the value as UTF-16 or in the code page.
Value MakeText(std::u16string text, SqlType type);

// A value as UTF-16 text (integers in decimal, timestamps as ISO); "" for NULL.
std::u16string TextOf(const Value& value);

inline bool IsNullValue(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace quillmoor::server
