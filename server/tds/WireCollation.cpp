#include "server/tds/WireCollation.h"

#include "server/common/Text.h"
#include "server/tds/Protocol.h"

namespace quillmoor::tds {

namespace {

using namespace CollationFlags;

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && server::EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::array<uint8_t, 5> WireCollation(std::u16string_view name) {
  constexpr std::u16string_view kWindows = u"Latin1_General_";
  if (name.size() < kWindows.size() || !server::EqualsIgnoreCase(name.substr(0, kWindows.size()), kWindows))
    return kServerCollation;
  // Kana and width are told apart only by _KS and _WS, which these names lack.
  uint32_t flags = 0;
  if (EndsWith(name, u"_BIN2")) flags = fBinary2;
  else if (EndsWith(name, u"_CS_AS")) flags = fIgnoreKana | fIgnoreWidth;
  else if (EndsWith(name, u"_CI_AI")) flags = fIgnoreCase | fIgnoreAccent | fIgnoreKana | fIgnoreWidth;
  else if (EndsWith(name, u"_CI_AS")) flags = fIgnoreCase | fIgnoreKana | fIgnoreWidth;
  else return kServerCollation;
  // The version: 2 for the collations of SQL Server 2008 (_100_), 0 for the first ones.
  const uint32_t version = name.substr(kWindows.size()).starts_with(u"100_") ? 2 : 0;
  constexpr uint8_t kWindowsCollationSortId = 0;  // no sort id: a Windows collation
  return CollationBytes(kLatin1GeneralLcid | flags | version << kVersionShift, kWindowsCollationSortId);
}

}  // namespace quillmoor::tds
