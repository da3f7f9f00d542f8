#include "server/engine/ObjectNameText.h"

#include <vector>

namespace quillmoor::server {

namespace {

// One delimited part from position (at its opening delimiter) to after its
// closing one; a doubled closing delimiter stands for itself.
std::optional<std::u16string> DelimitedPart(std::u16string_view text, size_t& position, char16_t close) {
  std::u16string part;
  for (size_t i = position + 1; i < text.size(); ++i) {
    if (text[i] != close) {
      part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == close) {
      part += close;
      ++i;
      continue;
    }
    position = i + 1;
    return part;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ObjectName> ParseObjectNameText(std::u16string_view text) {
  std::vector<std::u16string> parts(1);
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u'.') {
      parts.emplace_back();
      ++i;
    } else if ((c == u'[' || c == u'"') && parts.back().empty()) {
      std::optional<std::u16string> part = DelimitedPart(text, i, c == u'[' ? u']' : u'"');
      if (!part) return std::nullopt;
      parts.back() = std::move(*part);
    } else {
      parts.back() += c;
      ++i;
    }
  }
  if (parts.size() > 4) return std::nullopt;
  ObjectName name;
  name.written = std::u16string(text);
  name.name = parts.back();
  if (parts.size() >= 2) name.schema = parts[parts.size() - 2];
  if (parts.size() >= 3) name.database = parts[parts.size() - 3];
  return name;
}

}  // namespace quillmoor::server
