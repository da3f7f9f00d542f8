#include "server/tds/Protocol.h"

namespace quillmoor::tds {

std::optional<TdsVersion> NegotiateVersion(uint32_t requested) {
  if (requested >= 0x74000000u) return TdsVersion::V7_4;
  if (requested >= 0x730B0000u) return TdsVersion::V7_3B;
  if (requested >= 0x73000000u) return TdsVersion::V7_3A;
  if (requested >= 0x72000000u) return TdsVersion::V7_2;
  if (requested >= 0x71000000u || requested == 0x07010000u) return TdsVersion::V7_1;
  return std::nullopt;
}

const char* VersionName(TdsVersion v) {
  switch (v) {
    case TdsVersion::V7_1:
      return "7.1";
    case TdsVersion::V7_2:
      return "7.2";
    case TdsVersion::V7_3A:
    case TdsVersion::V7_3B:
      return "7.3";
    case TdsVersion::V7_4:
      return "7.4";
  }
  return "?";
}

}  // namespace quillmoor::tds
