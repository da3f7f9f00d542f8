// The TDS versions this server speaks and what each one changes on the wire.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/common/ServerFacts.h"

namespace quillmoor::tds {

// The product version the server reports in PRELOGIN and LOGINACK: the
// engine's (major, minor, build high and low byte; a SQL Server 2019 build
// number, which clients use to decide what they may send), the same that
// SERVERPROPERTY and @@MICROSOFTVERSION report.
inline constexpr std::array<uint8_t, 4> kServerVersion = {
    static_cast<uint8_t>(server::kProductMajorVersion), static_cast<uint8_t>(server::kProductMinorVersion),
    static_cast<uint8_t>(server::kProductBuild >> 8), static_cast<uint8_t>(server::kProductBuild & 0xFF)};

// The values the server reports in LOGINACK for each version.
enum class TdsVersion : uint32_t {
  V7_1 = 0x71000001,
  V7_2 = 0x72090002,
  V7_3A = 0x730A0003,
  V7_3B = 0x730B0003,
  V7_4 = 0x74000004,
};

// The version both sides use, from the one the client asks for in LOGIN7:
// newer clients get 7.4, anything before 7.1 (or TDS 8, which needs TLS)
// none.
std::optional<TdsVersion> NegotiateVersion(uint32_t requested);

inline bool AtLeast(TdsVersion v, TdsVersion minimum) {
  return static_cast<uint32_t>(v) >= static_cast<uint32_t>(minimum);
}
// ALL_HEADERS, 32-bit user types, 64-bit DONE counts, PLP for MAX types.
inline bool Has72Features(TdsVersion v) { return AtLeast(v, TdsVersion::V7_2); }
// DATE, TIME, DATETIME2 on the wire.
inline bool HasDateTime2(TdsVersion v) { return AtLeast(v, TdsVersion::V7_3A); }
inline bool HasNbcRow(TdsVersion v) { return AtLeast(v, TdsVersion::V7_3B); }

const char* VersionName(TdsVersion v);

// SQL_Latin1_General_CP1_CI_AS: LCID 1033, case-insensitive, sort order 52
// (code page 1252 for VARCHAR data).
inline constexpr std::array<uint8_t, 5> kServerCollation = {0x09, 0x04, 0xD0, 0x00, 0x34};

}  // namespace quillmoor::tds
