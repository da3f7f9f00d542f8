#include "server/tds/BrowseMode.h"

#include <string>
#include <vector>

namespace quillmoor::tds {

namespace {

bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c > 0x7F;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The batch as a list of upper-cased bare words; literals, quoted names and
// comments become a placeholder that matches nothing.
std::vector<std::u16string> Words(std::u16string_view s) {
  std::vector<std::u16string> words;
  size_t i = 0;
  auto skipUntil = [&](std::u16string_view end) {
    const size_t found = s.find(end, i);
    i = found == std::u16string_view::npos ? s.size() : found + end.size();
  };
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      const char16_t close = c == u'[' ? u']' : c;
      ++i;
      // A doubled closing character stands for itself inside the literal.
      while (i < s.size()) {
        if (s[i] == close && !(i + 1 < s.size() && s[i + 1] == close)) break;
        i += s[i] == close ? 2 : 1;
      }
      ++i;
      words.emplace_back(u"\u0001");
    } else if (s.substr(i, 2) == u"--") {
      skipUntil(u"\n");
    } else if (s.substr(i, 2) == u"/*") {
      i += 2;
      skipUntil(u"*/");
    } else if (IsWordChar(c)) {
      std::u16string word;
      while (i < s.size() && IsWordChar(s[i])) word += Upper(s[i++]);
      words.push_back(std::move(word));
    } else {
      ++i;
    }
  }
  return words;
}

}  // namespace

std::optional<bool> BrowseTableSetting(std::u16string_view batch) {
  if (batch.find(u'_') == std::u16string_view::npos) return std::nullopt;  // the common case, cheaply
  const auto words = Words(batch);
  std::optional<bool> setting;
  for (size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != u"SET" || words[i + 1] != u"NO_BROWSETABLE") continue;
    if (words[i + 2] == u"ON") setting = true;
    if (words[i + 2] == u"OFF") setting = false;
  }
  return setting;
}

}  // namespace quillmoor::tds
