// What the server says it is: the SQL Server version whose protocol and
// catalogue it follows (the TDS front announces the same in LOGINACK).
#pragma once

#include <cstdint>

namespace quillmoor::server {

inline constexpr int32_t kProductMajorVersion = 15;
inline constexpr int32_t kProductMinorVersion = 0;
inline constexpr int32_t kProductBuild = 2000;
inline constexpr char16_t kProductVersion[] = u"15.0.2000.0";
inline constexpr char16_t kProductLevel[] = u"RTM";
inline constexpr char16_t kEdition[] = u"Express Edition (64-bit)";
inline constexpr int32_t kEngineEdition = 4;  // Express
inline constexpr int32_t kCompatibilityLevel = 150;
inline constexpr int32_t kDatabaseVersion = 904;  // the file version of SQL Server 2019's databases
inline constexpr int32_t kSortOrder = 52;     // nocase_iso, the sort order of SQL_Latin1_General_CP1_CI_AS
inline constexpr int32_t kMaxPrecision = 38;  // of DECIMAL and NUMERIC, as @@MAX_PRECISION reports it

}  // namespace quillmoor::server
