#include "server/engine/ScalarTypes.h"

#include <algorithm>

#include "server/common/Text.h"
#include "server/engine/Numbers.h"

namespace quillmoor::server {

int Precedence(SqlType type) { return FactsOf(type).precedence; }

TypeDecl HigherType(const TypedValue& a, const TypedValue& b) {
  if (a.untyped) return b.type;
  if (b.untyped) return a.type;
  const TypeDecl& higher = Precedence(a.type.type) >= Precedence(b.type.type) ? a.type : b.type;
  // Two exact numbers meet in a DECIMAL that holds both.
  if (FactsOf(higher.type).sizing == Sizing::PrecisionScale && IsNumber(a.type.type) && IsNumber(b.type.type)) {
    ExactShape x = ShapeOf(a.type), y = ShapeOf(b.type);
    int scale = std::max(x.scale, y.scale);
    return ExactType(higher.type, {std::max(x.precision - x.scale, y.precision - y.scale) + scale, scale});
  }
  return higher;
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
