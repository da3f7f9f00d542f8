#include "server/engine/Like.h"

#include "server/engine/Text.h"

namespace quillmoor::server {

namespace {

// One pattern element that matches exactly one character: a literal, _ or a
// bracketed set. Parsed at position, which it advances past the element.
class Element {
 public:
  Element(std::u16string_view pattern, size_t& position, std::optional<char16_t> escape) {
    size_t i = position;
    char16_t c = pattern[i];
    if (escape && c == *escape && i + 1 < pattern.size()) {
      literal_ = pattern[i + 1];
      position = i + 2;
      return;
    }
    if (c == u'_') {
      any_ = true;
      position = i + 1;
      return;
    }
    if (c == u'[') {
      size_t close = pattern.find(u']', i + 2);  // a ']' right after '[' is a member
      if (close != std::u16string_view::npos) {
        set_ = pattern.substr(i + 1, close - i - 1);
        position = close + 1;
        return;
      }
    }
    literal_ = c;
    position = i + 1;
  }

  bool Matches(char16_t c) const {
    if (any_) return true;
    if (!set_.empty()) return InSet(c);
    return FoldChar(c) == FoldChar(literal_);
  }

 private:
  bool InSet(char16_t c) const {
    std::u16string_view set = set_;
    bool negate = set.size() > 1 && set.front() == u'^';
    if (negate) set.remove_prefix(1);
    char16_t folded = FoldChar(c);
    bool found = false;
    for (size_t k = 0; k < set.size() && !found; ++k) {
      if (k + 2 < set.size() && set[k + 1] == u'-') {
        found = folded >= FoldChar(set[k]) && folded <= FoldChar(set[k + 2]);
        k += 2;
      } else {
        found = folded == FoldChar(set[k]);
      }
    }
    return found != negate;
  }

  char16_t literal_ = 0;
  bool any_ = false;
  std::u16string_view set_;
};

}  // namespace

// Greedy matching with one remembered '%': on a mismatch the last '%'
// swallows one more character and matching resumes after it, which finds a
// match whenever one exists, in time proportional to text times pattern.
bool MatchesLike(std::u16string_view text, std::u16string_view pattern, std::optional<char16_t> escape) {
  size_t t = 0, p = 0;
  size_t starPattern = std::u16string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'%' && !(escape && *escape == u'%')) {
      starPattern = ++p;
      starText = t;
      continue;
    }
    if (p < pattern.size()) {
      size_t next = p;
      Element element(pattern, next, escape);
      if (element.Matches(text[t])) {
        p = next;
        ++t;
        continue;
      }
    }
    if (starPattern == std::u16string_view::npos) return false;
    p = starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == u'%') ++p;
  return p == pattern.size();
}

}  // namespace quillmoor::server
