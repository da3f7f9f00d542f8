#include "server/engine/TextMatch.h"

#include <vector>

namespace quillmoor::server {

namespace {

bool SameCharacter(char16_t a, char16_t b, CollationRule rule) {
  if (a == b) return true;
  if (rule == CollationRule::CodePoint) return false;
  // Blanks do not count at the end of a compared text, so a blank is only
  // ever equal to itself.
  if (a == u' ' || b == u' ') return false;
  return CompareCollated(rule, std::u16string_view(&a, 1), std::u16string_view(&b, 1)) == 0;
}

// One element of a LIKE pattern.
struct PatternElement {
  enum class Kind { AnyRun, AnyOne, Literal, Set } kind;
  char16_t literal = 0;
  std::u16string set;  // pairs of (low, high) code units
  bool negated = false;
};

std::vector<PatternElement> ReadPattern(std::u16string_view p, std::optional<char16_t> escape) {
  std::vector<PatternElement> out;
  for (size_t i = 0; i < p.size(); ++i) {
    char16_t c = p[i];
    if (escape && c == *escape && i + 1 < p.size()) {
      out.push_back({PatternElement::Kind::Literal, p[++i], {}, false});
    } else if (c == u'%') {
      if (out.empty() || out.back().kind != PatternElement::Kind::AnyRun) out.push_back({PatternElement::Kind::AnyRun, 0, {}, false});
    } else if (c == u'_') {
      out.push_back({PatternElement::Kind::AnyOne, 0, {}, false});
    } else if (c == u'[' && p.find(u']', i + 2) != std::u16string_view::npos) {
      size_t close = p.find(u']', i + 2);  // a ']' right after '[' is a member of the set
      std::u16string_view body = p.substr(i + 1, close - i - 1);
      PatternElement set{PatternElement::Kind::Set, 0, {}, false};
      if (!body.empty() && body[0] == u'^' && body.size() > 1) {
        set.negated = true;
        body.remove_prefix(1);
      }
      for (size_t k = 0; k < body.size(); ++k) {
        if (k + 2 < body.size() && body[k + 1] == u'-') {
          set.set += body[k];
          set.set += body[k + 2];
          k += 2;
        } else {
          set.set += body[k];
          set.set += body[k];
        }
      }
      out.push_back(std::move(set));
      i = close;
    } else {
      out.push_back({PatternElement::Kind::Literal, c, {}, false});
    }
  }
  return out;
}

bool InRange(char16_t c, char16_t low, char16_t high, CollationRule rule) {
  if (low == high) return SameCharacter(c, low, rule);
  if (rule == CollationRule::CodePoint) return c >= low && c <= high;
  std::u16string_view x(&c, 1);
  return CompareCollated(rule, std::u16string_view(&low, 1), x) <= 0 &&
         CompareCollated(rule, x, std::u16string_view(&high, 1)) <= 0;
}

bool MatchesOne(const PatternElement& e, char16_t c, CollationRule rule) {
  switch (e.kind) {
    case PatternElement::Kind::AnyOne:
      return true;
    case PatternElement::Kind::Literal:
      return SameCharacter(e.literal, c, rule);
    case PatternElement::Kind::Set: {
      bool found = false;
      for (size_t k = 0; k + 1 < e.set.size() && !found; k += 2) found = InRange(c, e.set[k], e.set[k + 1], rule);
      return found != e.negated;
    }
    case PatternElement::Kind::AnyRun:
      break;
  }
  return false;
}

}  // namespace

// Every element but % takes one character, so the classic wildcard walk
// applies: on a mismatch, go back to the last % and let it take one more
// character. No recursion, at most text × pattern steps.
bool MatchesLike(std::u16string_view text, std::u16string_view pattern, std::optional<char16_t> escape,
                 CollationRule rule) {
  std::vector<PatternElement> p = ReadPattern(pattern, escape);
  size_t t = 0, k = 0;
  size_t starElement = std::u16string_view::npos, starText = 0;
  while (t < text.size()) {
    if (k < p.size() && p[k].kind == PatternElement::Kind::AnyRun) {
      starElement = k++;
      starText = t;
    } else if (k < p.size() && MatchesOne(p[k], text[t], rule)) {
      ++k;
      ++t;
    } else if (starElement != std::u16string_view::npos) {
      k = starElement + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (k < p.size() && p[k].kind == PatternElement::Kind::AnyRun) ++k;
  return k == p.size();
}

size_t FindCollated(std::u16string_view haystack, std::u16string_view needle, size_t from, CollationRule rule) {
  if (needle.empty()) return std::u16string_view::npos;
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < needle.size() && same; ++k) same = SameCharacter(haystack[i + k], needle[k], rule);
    if (same) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace quillmoor::server
