// Text conversions at the wire: VARCHAR data travels in code page 1252 (the
// server collation's), the engine keeps 8-bit text as UTF-8, and log lines
// are UTF-8 with control characters masked.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::tds {

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters code page 1252 lacks become '?', as SQL Server does.
std::string Utf8ToCp1252(std::string_view utf8);
// Malformed UTF-8 and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
// For log lines: UTF-8, with control characters and unpaired surrogates
// shown as '?', so a client cannot forge or break lines.
std::string ToLogText(std::u16string_view text);

}  // namespace quillmoor::tds
