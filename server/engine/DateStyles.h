// CONVERT's styles for dates: how a DATETIME or DATETIME2 is written as a
// text in a style, and which date order a style reads a text in.
#pragma once

#include <optional>
#include <string>

#include "server/common/DateTime.h"

namespace quillmoor::server {

// The text of t in style: 0 or 100 (mon dd yyyy hh:miAM), 101 (mm/dd/yyyy),
// 103 (dd/mm/yyyy), 112 (yyyymmdd), 120 (yyyy-mm-dd hh:mi:ss), 121
// (yyyy-mm-dd hh:mi:ss.fff), 126 (yyyy-mm-ddThh:mi:ss[.fff]); fractionDigits
// is 3 for DATETIME, the scale for DATETIME2. nullopt for another style.
std::optional<std::u16string> FormatDateStyle(Timestamp t, int64_t style, int fractionDigits, bool dateTime2);

// The date order a text is read in under style (101 month first, 103 day
// first, the ISO styles in any); nullopt for a style this server does not know.
std::optional<DateOrder> StyleDateOrder(int64_t style, DateOrder sessionOrder);

}  // namespace quillmoor::server
