#include "check/Paths.h"

#include <QStringList>
#include <algorithm>

namespace quillmoor::check {

namespace {
constexpr Path kAllPaths[] = {Path::WideParameter, Path::NLiteral, Path::VarcharLiteral, Path::Narrow};
}

QString PathName(Path path) {
  switch (path) {
    case Path::WideParameter: return u"wide-parameter"_qs;
    case Path::NLiteral: return u"n-literal"_qs;
    case Path::VarcharLiteral: return u"varchar-literal"_qs;
    case Path::Narrow: return u"narrow"_qs;
  }
  return {};
}

QString PathTitle(Path path) {
  switch (path) {
    case Path::WideParameter: return u"wide param"_qs;
    case Path::NLiteral: return u"N'...'"_qs;
    case Path::VarcharLiteral: return u"'...' VARCHAR"_qs;
    case Path::Narrow: return u"narrow ANSI"_qs;
  }
  return {};
}

std::optional<std::vector<Path>> ParsePaths(const QString& text) {
  const QString asked = text.trimmed().toLower();
  if (asked.isEmpty() || asked == u"default") return std::vector<Path>{Path::WideParameter, Path::NLiteral};
  if (asked == u"all") return std::vector<Path>(std::begin(kAllPaths), std::end(kAllPaths));
  std::vector<Path> chosen;
  for (const QString& name : asked.split(u',')) {
    const auto* found = std::find_if(std::begin(kAllPaths), std::end(kAllPaths),
                                     [&](Path p) { return PathName(p) == name.trimmed(); });
    if (found == std::end(kAllPaths)) return std::nullopt;
    if (std::find(chosen.begin(), chosen.end(), *found) == chosen.end()) chosen.push_back(*found);
  }
  // Always in the same order, whatever order they were named in.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace quillmoor::check
