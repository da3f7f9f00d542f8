#include "server/tds/WireText.h"

#include "server/common/Text.h"

namespace quillmoor::tds {

namespace {

// Walks UTF-16 by code point; unpaired surrogates come out as `unpaired`.
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, char32_t unpaired, Visit visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = unpaired;
    }
    visit(c);
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, 0xFFFD, [&](char32_t c) { server::AppendUtf8(out, c); });
  return out;
}

std::string ToLogText(std::u16string_view text) {
  std::string out;
  ForEachCodePoint(text, '?', [&](char32_t c) { server::AppendUtf8(out, c < 0x20 || c == 0x7F ? U'?' : c); });
  return out;
}

}  // namespace quillmoor::tds
