#include "server/engine/Assign.h"

#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

namespace {

bool OnlyBlanksFrom(const Value& v, size_t from) {
  if (auto* w = std::get_if<std::u16string>(&v)) return w->find_first_not_of(u' ', from) == std::u16string::npos;
  if (auto* s = std::get_if<std::string>(&v)) return s->find_first_not_of(' ', from) == std::string::npos;
  return true;
}

}  // namespace

Value AssignToColumn(const TypedValue& value, const ColumnDef& column, const std::u16string& qualifiedTable,
                     DateOrder order, std::u16string_view operation) {
  Value out = Convert(value.value, value.type, column.type, order);
  if (std::holds_alternative<std::monostate>(out)) {
    if (!column.nullable) throw errors::NullNotAllowed(column.name, qualifiedTable, operation);
    return out;
  }
  if (IsText(column.type.type) && column.type.length > 0) {
    size_t limit = static_cast<size_t>(column.type.length);
    if (TextLength(out) > limit) {
      if (!OnlyBlanksFrom(out, limit))
        throw errors::Truncation(qualifiedTable, column.name, DisplayText(TruncateText(out, limit)));
      out = TruncateText(out, limit);
    }
    if (FactsOf(column.type.type).padded) {
      auto& text = std::get<std::u16string>(out);
      text.resize(limit, u' ');
    }
  }
  return out;
}

}  // namespace quillmoor::server
