// Exact decimal arithmetic for DECIMAL, NUMERIC, MONEY and SMALLMONEY: up
// to 38 digits, rounded half away from zero as SQL Server rounds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/common/Values.h"

namespace quillmoor::server {

constexpr int kMaxDecimalPrecision = 38;

// The digits of the unscaled value (1 for zero).
int DigitCount(__int128 unscaled);
// Whether the value fits DECIMAL(precision, its scale).
bool FitsPrecision(const Decimal& value, int precision);

// The value at another scale, rounded; nullopt past 38 digits.
std::optional<Decimal> Rescale(const Decimal& value, int scale);

// The operations at the result's scale; nullopt past 38 digits. The caller
// rules out a zero divisor.
std::optional<Decimal> AddDecimals(const Decimal& a, const Decimal& b, int scale);
std::optional<Decimal> SubtractDecimals(const Decimal& a, const Decimal& b, int scale);
std::optional<Decimal> MultiplyDecimals(const Decimal& a, const Decimal& b, int scale);
std::optional<Decimal> DivideDecimals(const Decimal& a, const Decimal& b, int scale);
std::optional<Decimal> ModuloDecimals(const Decimal& a, const Decimal& b, int scale);

int CompareDecimals(const Decimal& a, const Decimal& b);

// A decimal literal or text: optional sign, digits with an optional point,
// blanks around. precision counts the digits written (at least the scale).
struct ParsedDecimal {
  Decimal value;
  int precision = 1;
};
std::optional<ParsedDecimal> ParseDecimal(std::u16string_view text);

// The value with exactly its scale's digits after the point: -1.50, 0.05.
std::u16string DecimalText(const Decimal& value);

double DecimalToDouble(const Decimal& value);
// A double at the scale, rounded; nullopt when it has more than 38 digits.
std::optional<Decimal> DecimalFromDouble(double value, int scale);

}  // namespace quillmoor::server
