#include "server/engine/Assign.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

bool OnlyBlanksFrom(const Value& v, size_t from) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->find_first_not_of(u' ', from) == std::u16string::npos;
  if (auto* s = std::get_if<std::string>(&v)) return s->find_first_not_of(' ', from) == std::string::npos;
  return false;  // bytes are never cut without a word
}

}  // namespace

Value AssignToColumn(const TypedValue& value, const ColumnDef& column, const std::u16string& qualifiedTable,
                     DateOrder order, std::u16string_view operation) {
  Value out = Convert(value.value, value.type, column.type, order);
  if (std::holds_alternative<std::monostate>(out)) {
    if (!column.nullable) throw SqlError(Msg::NullNotAllowed, column.name, qualifiedTable, operation);
    return out;
  }
  if (IsLengthSized(column.type.type) && column.type.length > 0) {
    size_t limit = static_cast<size_t>(column.type.length);
    if (TextLength(out) > limit) {
      if (!OnlyBlanksFrom(out, limit))
        throw SqlError(Msg::Truncation, qualifiedTable, column.name, DisplayText(TruncateText(out, limit)));
      out = TruncateText(out, limit);
    }
  }
  return PadToLength(std::move(out), column.type);
}

Value PadToLength(Value value, const TypeDecl& type) {
  if (!FactsOf(type.type).padded || type.length <= 0) return value;
  const size_t length = static_cast<size_t>(type.length);
  if (auto* w = std::get_if<std::u16string>(&value); w && w->size() < length) w->resize(length, u' ');
  if (auto* s = std::get_if<std::string>(&value); s && s->size() < length) s->resize(length, ' ');
  if (auto* b = std::get_if<Bytes>(&value); b && b->size() < length) b->resize(length, 0);
  return value;
}

}  // namespace quillmoor::server
