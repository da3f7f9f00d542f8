// Reading the spin edit's text as a number.
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

namespace quillmoor::app {

// The text as a 32-bit integer: blanks before it, an optional sign, then
// decimal digits or hexadecimal digits after "$" or "0x"; nothing may
// follow. Hexadecimal reads as the 32-bit pattern ("$FFFFFFFF" is -1).
// Empty, malformed or out-of-range text gives no value.
std::optional<std::int32_t> ParseSpinText(QStringView text);

}  // namespace quillmoor::app
