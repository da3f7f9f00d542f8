// The argument places of a message text, written as SQL Server's
// sys.messages writes them: %.*ls or %ls for text, %hs for 8-bit (UTF-8)
// text, %d for an integer. Read at compile time, to check that a message is
// raised with arguments of the kinds its text asks for, and when the text is
// rendered.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmoor::server {

enum class PlaceKind { None, Text, NarrowText, Integer, Invalid };

// What starts at pattern[at]: an argument place (its kind and length in code
// units), None for a plain character, Invalid for a '%' that starts no place.
struct Place {
  PlaceKind kind = PlaceKind::None;
  size_t length = 1;
};

constexpr Place PlaceAt(std::u16string_view pattern, size_t at) {
  if (pattern[at] != u'%') return {};
  std::u16string_view rest = pattern.substr(at);
  if (rest.starts_with(u"%.*ls")) return {PlaceKind::Text, 5};
  if (rest.starts_with(u"%ls")) return {PlaceKind::Text, 3};
  if (rest.starts_with(u"%hs")) return {PlaceKind::NarrowText, 3};
  if (rest.starts_with(u"%d")) return {PlaceKind::Integer, 2};
  return {PlaceKind::Invalid, 1};
}

// The kind of the index-th argument place; None past the last, Invalid when
// the pattern holds a '%' that starts no place.
constexpr PlaceKind NthPlace(std::u16string_view pattern, size_t index) {
  for (size_t at = 0; at < pattern.size();) {
    Place place = PlaceAt(pattern, at);
    if (place.kind == PlaceKind::Invalid) return PlaceKind::Invalid;
    if (place.kind != PlaceKind::None && index-- == 0) return place.kind;
    at += place.length;
  }
  return PlaceKind::None;
}

// How many argument places the pattern has; -1 when it is malformed.
constexpr int PlaceCount(std::u16string_view pattern) {
  int count = 0;
  for (size_t at = 0; at < pattern.size();) {
    Place place = PlaceAt(pattern, at);
    if (place.kind == PlaceKind::Invalid) return -1;
    if (place.kind != PlaceKind::None) ++count;
    at += place.length;
  }
  return count;
}

}  // namespace quillmoor::server
