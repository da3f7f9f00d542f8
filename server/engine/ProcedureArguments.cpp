#include "server/engine/ProcedureArguments.h"

#include "server/engine/Convert.h"
#include "server/common/Errors.h"
#include "server/common/Text.h"

namespace quillmoor::server {

std::u16string_view BareName(std::u16string_view name) {
  if (!name.empty() && name.front() == u'@') name.remove_prefix(1);
  return name;
}

Arguments Split(std::u16string_view procedure, const std::vector<std::u16string_view>& formals,
                const std::vector<Parameter>& arguments, bool takesValues) {
  Arguments split;
  split.fixed.assign(formals.size(), nullptr);
  size_t position = 0;
  for (const Parameter& argument : arguments) {
    std::u16string_view name = BareName(argument.name);
    if (name.empty()) {
      // A positional argument takes the next formal not yet given by name.
      while (position < formals.size() && split.fixed[position]) ++position;
      if (position < formals.size()) {
        split.fixed[position++] = &argument;
        continue;
      }
      if (!takesValues) throw SqlError(Msg::TooManyArguments, procedure);
      split.rest.push_back(&argument);
      continue;
    }
    size_t k = 0;
    for (std::u16string_view formal : formals) {
      if (EqualsIgnoreCase(formal, name)) break;
      ++k;
    }
    if (k < formals.size()) {
      split.fixed[k] = &argument;
    } else if (takesValues) {
      split.rest.push_back(&argument);
    } else {
      throw SqlError(Msg::NotAParameter, u"@" + std::u16string(name), procedure);
    }
  }
  return split;
}

bool IsNull(const Parameter* p) { return !p || std::holds_alternative<std::monostate>(p->value); }

std::u16string TextArgument(const Parameter* p) { return IsNull(p) ? std::u16string() : DisplayText(p->value); }

std::optional<std::u16string> OptionalText(const Parameter* p) {
  if (IsNull(p)) return std::nullopt;
  return DisplayText(p->value);
}

std::optional<int64_t> IntegerArgument(const Parameter* p) {
  if (IsNull(p)) return std::nullopt;
  if (auto* n = std::get_if<int64_t>(&p->value)) return *n;
  TypeDecl integer{SqlType::BigInt, 0, 0};
  return std::get<int64_t>(Convert(p->value, p->type, integer, DateOrder::MDY));
}

}  // namespace quillmoor::server
