// T-SQL LIKE patterns: % for any run of characters, _ for one, [abc],
// [a-f] and [^a] for one of (or none of) a set; letters compare without
// regard to case, as under the server's collation.
#pragma once

#include <optional>
#include <string_view>

namespace quillmoor::server {

// escape, when given, makes the character after it stand for itself.
bool MatchesLike(std::u16string_view text, std::u16string_view pattern, std::optional<char16_t> escape = std::nullopt);

}  // namespace quillmoor::server
