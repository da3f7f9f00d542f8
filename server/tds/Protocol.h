// The TDS versions this server speaks, what each one changes on the wire,
// and what the server says of itself in PRELOGIN, LOGINACK and COLLATION.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/common/ServerFacts.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

// The product version the server reports in PRELOGIN and LOGINACK: the
// engine's (major, minor, build high and low byte; a SQL Server 2019 build
// number, which clients use to decide what they may send), the same that
// SERVERPROPERTY and @@MICROSOFTVERSION report.
inline constexpr std::array<uint8_t, 4> kServerVersion = {
    static_cast<uint8_t>(server::kProductMajorVersion), static_cast<uint8_t>(server::kProductMinorVersion),
    static_cast<uint8_t>(server::kProductBuild >> 8), static_cast<uint8_t>(server::kProductBuild & 0xFF)};

// The version both sides use, from the one the client asks for in LOGIN7:
// newer clients get 7.4, anything before 7.1 (or TDS 8, which needs TLS)
// none.
std::optional<TdsVersion> NegotiateVersion(uint32_t requested);

constexpr bool AtLeast(TdsVersion v, TdsVersion minimum) { return Code(v) >= Code(minimum); }
// ALL_HEADERS, 32-bit user types, 64-bit DONE counts, PLP for MAX types.
constexpr bool Has72Features(TdsVersion v) { return AtLeast(v, TdsVersion::V7_2); }
// DATE, TIME, DATETIME2 on the wire.
constexpr bool HasDateTime2(TdsVersion v) { return AtLeast(v, TdsVersion::V7_3A); }
constexpr bool HasNbcRow(TdsVersion v) { return AtLeast(v, TdsVersion::V7_3B); }

const char* VersionName(TdsVersion v);

// COLLATION's five bytes: the LCID, flags and version word, then the sort id.
constexpr std::array<uint8_t, kCollationLength> CollationBytes(uint32_t info, uint8_t sortId) {
  return {static_cast<uint8_t>(info), static_cast<uint8_t>(info >> 8), static_cast<uint8_t>(info >> 16),
          static_cast<uint8_t>(info >> 24), sortId};
}

// English (United States), the LCID of the Latin1_General collations.
inline constexpr uint32_t kLatin1GeneralLcid = 0x0409;
// SQL_Latin1_General_CP1_CI_AS's sort order (code page 1252 for VARCHAR data).
inline constexpr uint8_t kSqlLatin1CiAsSortId = 52;

// SQL_Latin1_General_CP1_CI_AS: LCID 1033, case-insensitive, sort order 52.
inline constexpr std::array<uint8_t, kCollationLength> kServerCollation =
    CollationBytes(kLatin1GeneralLcid | CollationFlags::fIgnoreCase | CollationFlags::fIgnoreKana |
                       CollationFlags::fIgnoreWidth,
                   kSqlLatin1CiAsSortId);
static_assert(kServerCollation == std::array<uint8_t, kCollationLength>{0x09, 0x04, 0xD0, 0x00, 0x34});

}  // namespace quillmoor::tds
