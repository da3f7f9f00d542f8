// The arguments of a procedure call matched to the procedure's formal
// parameters, as SQL Server matches them: positional ones in order, named
// ones by name (without regard to case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/Values.h"

namespace quillmoor::server {

struct Arguments {
  std::vector<const Parameter*> fixed;  // one per formal, nullptr when not given
  std::vector<const Parameter*> rest;   // the values of a parameterised statement
};

// The name without its leading '@'.
std::u16string_view BareName(std::u16string_view name);

// Throws 8144 for a positional argument too many and 8145 for a name that is
// no formal, unless takesValues keeps them for the statement.
Arguments Split(std::u16string_view procedure, const std::vector<std::u16string_view>& formals,
                const std::vector<Parameter>& arguments, bool takesValues);

bool IsNull(const Parameter* p);
// A text argument (or any value as its text); empty when absent or NULL.
std::u16string TextArgument(const Parameter* p);
// An argument that is NULL or absent stays nullopt: SQL Server treats both
// as the parameter's default.
std::optional<std::u16string> OptionalText(const Parameter* p);
// An integer argument, or one given as the text of a number.
std::optional<int64_t> IntegerArgument(const Parameter* p);

}  // namespace quillmoor::server
