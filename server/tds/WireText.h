// Text conversions at the wire's edges: UTF-16 to UTF-8 for logs and for
// clients' texts shown elsewhere. VARCHAR data needs none: it travels in code
// page 1252, the server collation's, as the engine keeps it.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::tds {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// For log lines: UTF-8, with control characters and unpaired surrogates
// shown as '?', so a client cannot forge or break lines.
std::string ToLogText(std::u16string_view text);

}  // namespace quillmoor::tds
