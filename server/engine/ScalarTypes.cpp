#include "server/engine/ScalarTypes.h"

#include "server/common/Text.h"

namespace quillmoor::server {

int Precedence(SqlType type) { return FactsOf(type).precedence; }

TypeDecl HigherType(const TypedValue& a, const TypedValue& b) {
  if (a.untyped) return b.type;
  if (b.untyped) return a.type;
  return Precedence(a.type.type) >= Precedence(b.type.type) ? a.type : b.type;
}

int32_t MaxTextLength(SqlType type) { return FactsOf(type).largestSize; }

Value MakeText(std::u16string text, SqlType type) {
  if (!IsUnicode(type)) return ToCodePage(text);
  return text;
}

std::u16string TextOf(const Value& value) {
  if (IsNullValue(value)) return {};
  return DisplayText(value);
}

}  // namespace quillmoor::server
