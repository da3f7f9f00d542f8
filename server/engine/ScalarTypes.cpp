#include "server/engine/ScalarTypes.h"

#include "server/common/Text.h"

namespace quillmoor::server {

int Precedence(SqlType type) {
  switch (type) {
    case SqlType::DateTime2: return 8;
    case SqlType::DateTime: return 7;
    case SqlType::BigInt: return 6;
    case SqlType::Int: return 5;
    case SqlType::Bit: return 4;
    case SqlType::NVarChar: return 3;
    case SqlType::NChar: return 2;
    case SqlType::VarChar: return 1;
  }
  return 0;
}

TypeDecl HigherType(const TypedValue& a, const TypedValue& b) {
  if (a.untyped) return b.type;
  if (b.untyped) return a.type;
  return Precedence(a.type.type) >= Precedence(b.type.type) ? a.type : b.type;
}

bool IsInteger(SqlType t) { return t == SqlType::Int || t == SqlType::BigInt || t == SqlType::Bit; }
bool IsUnicode(SqlType t) { return t == SqlType::NVarChar || t == SqlType::NChar; }

int32_t MaxTextLength(SqlType type) { return IsUnicode(type) ? 4000 : 8000; }

Value MakeText(std::u16string text, SqlType type) {
  if (type == SqlType::VarChar) return ToCodePage(text);
  return text;
}

std::u16string TextOf(const Value& value) {
  if (IsNullValue(value)) return {};
  return DisplayText(value);
}

}  // namespace quillmoor::server
