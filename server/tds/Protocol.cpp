#include "server/tds/Protocol.h"

namespace quillmoor::tds {

namespace {

// A version's first byte (7.4 is 0x74) and, for 7.3's two kinds, its second
// (0x0A for 7.3A, 0x0B for 7.3B); the rest is a revision clients vary.
constexpr uint32_t Major(TdsVersion v) { return Code(v) & 0xFF000000u; }
constexpr uint32_t MajorMinor(TdsVersion v) { return Code(v) & 0xFFFF0000u; }

}  // namespace

std::optional<TdsVersion> NegotiateVersion(uint32_t requested) {
  if (requested >= Major(TdsVersion::V7_4)) return TdsVersion::V7_4;
  if (requested >= MajorMinor(TdsVersion::V7_3B)) return TdsVersion::V7_3B;
  if (requested >= Major(TdsVersion::V7_3A)) return TdsVersion::V7_3A;
  if (requested >= Major(TdsVersion::V7_2)) return TdsVersion::V7_2;
  if (requested >= kTds71 || requested == kTds71ByteSwapped) return TdsVersion::V7_1;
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
