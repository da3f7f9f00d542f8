// Text matching under a collation: LIKE patterns and the substring search of
// CHARINDEX and REPLACE.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/engine/Collation.h"

namespace quillmoor::server {

// text LIKE pattern [ESCAPE escape]: % any run, _ one character, [abc],
// [a-z] and [^...] one character of (or not of) a set; the escape character
// makes the one after it literal. Characters compare under rule.
bool MatchesLike(std::u16string_view text, std::u16string_view pattern, std::optional<char16_t> escape,
                 CollationRule rule);

// Where needle first occurs in haystack at or after from (0-based) under
// rule; npos when it does not.
size_t FindCollated(std::u16string_view haystack, std::u16string_view needle, size_t from, CollationRule rule);

}  // namespace quillmoor::server
