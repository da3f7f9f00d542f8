// The rows the benchmarks fill MyTable with: the window's design texts, each
// row a second later than the one before.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string_view>

namespace quillmoor::bench {

// "КАТAЛОГИ, ЖУРНАЛЫ", whose fourth character is the Latin capital A.
inline constexpr std::u16string_view kDesignFirstName =
    u"\u041A\u0410\u0422"
    u"A"
    u"\u041B\u041E\u0413\u0418, \u0416\u0423\u0420\u041D\u0410\u041B\u042B";
// "税务代理"
inline constexpr std::u16string_view kDesignLastName = u"\u7A0E\u52A1\u4EE3\u7406";

// 2026-01-01 08:00:00 plus index seconds: every row a later time.
SQL_TIMESTAMP_STRUCT DesignRowTime(int64_t index);

}  // namespace quillmoor::bench
