// UTF-16 text helpers shared by the parser, the storage layer and the messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::server {

// ASCII (or UTF-8) to UTF-16; used for the engine's own message texts.
std::u16string Widen(std::string_view utf8);

// UTF-16 to UTF-8; nullopt when the text holds an unpaired surrogate, which no
// file name or UTF-8 text can carry.
std::optional<std::string> ToUtf8(std::u16string_view text);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t c);

// The key under which names are compared: SQL Server's default collation is
// case-insensitive, so names fold to lower case code unit by code unit.
std::u16string FoldCase(std::u16string_view text);
char16_t FoldChar(char16_t c);

// Case-insensitive equality of two names (or keywords).
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

// 8-bit text in Windows-1252 to UTF-16 and back; characters outside the code
// page become '?', as SQL Server does when Unicode text lands in VARCHAR.
std::u16string FromCodePage(std::string_view bytes);
std::string ToCodePage(std::u16string_view text);

}  // namespace quillmoor::server
