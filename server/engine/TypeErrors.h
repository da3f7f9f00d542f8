// SQL Server's messages about declaring and converting the numeric, binary,
// UNIQUEIDENTIFIER and date and time types.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/common/Errors.h"

namespace quillmoor::server::errors {

SqlError PrecisionTooLarge(int columnNumber, int64_t precision, int maximum, int32_t line);  // 2750
SqlError ScaleAbovePrecision(int columnNumber, int64_t scale, int64_t precision, int32_t line);  // 2751
// 8115 with the source named: "converting varchar to data type numeric".
SqlError OverflowConverting(std::u16string_view source, std::u16string_view target);
// 220: a value outside TINYINT or SMALLINT.
SqlError NarrowIntegerOverflow(std::u16string_view type, int64_t value);
SqlError TextToMoney();                                                       // 235
SqlError TextToGuid();                                                        // 8169
SqlError OperandClash(std::u16string_view from, std::u16string_view to);      // 206
// 242 for the target type (smalldatetime, date, ...).
SqlError DateOutOfRangeOf(std::u16string_view source, std::u16string_view target);

}  // namespace quillmoor::server::errors
