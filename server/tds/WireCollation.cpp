#include "server/tds/WireCollation.h"

#include "server/common/Text.h"
#include "server/tds/Protocol.h"

namespace quillmoor::tds {

namespace {

// COLLATION's flag bits, lowest first after the 20 bits of the LCID.
constexpr uint32_t kIgnoreCase = 1u << 0, kIgnoreAccent = 1u << 1, kIgnoreKana = 1u << 2, kIgnoreWidth = 1u << 3,
                   kBinary2 = 1u << 5;
constexpr uint32_t kLatin1GeneralLcid = 0x0409;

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
  if (EndsWith(name, u"_BIN2")) flags = kBinary2;
  else if (EndsWith(name, u"_CS_AS")) flags = kIgnoreKana | kIgnoreWidth;
  else if (EndsWith(name, u"_CI_AI")) flags = kIgnoreCase | kIgnoreAccent | kIgnoreKana | kIgnoreWidth;
  else if (EndsWith(name, u"_CI_AS")) flags = kIgnoreCase | kIgnoreKana | kIgnoreWidth;
  else return kServerCollation;
  // The version: 2 for the collations of SQL Server 2008 (_100_), 0 for the first ones.
  uint32_t version = name.substr(kWindows.size()).starts_with(u"100_") ? 2 : 0;
  uint32_t info = kLatin1GeneralLcid | flags << 20 | version << 28;
  return {static_cast<uint8_t>(info), static_cast<uint8_t>(info >> 8), static_cast<uint8_t>(info >> 16),
          static_cast<uint8_t>(info >> 24), 0};  // sort id 0: a Windows collation
}

}  // namespace quillmoor::tds
