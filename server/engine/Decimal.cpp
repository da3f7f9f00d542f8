#include "server/engine/Decimal.h"

#include <algorithm>
#include <cmath>

namespace quillmoor::server {

namespace {

using U128 = unsigned __int128;

// A 256-bit magnitude: products of two 38-digit numbers and dividends
// scaled up for a division need it.
struct U256 {
  U128 high = 0;
  U128 low = 0;
};

U128 PowerOfTen(int n) {
  U128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

U256 Multiply(U128 a, U128 b) {
  const U128 mask = ~uint64_t{0};
  U128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
  U128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  U128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  U256 r;
  r.low = (p00 & mask) | (middle << 64);
  r.high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
  return r;
}

int Compare(const U256& a, const U256& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  return 0;
}

U256 Subtract(U256 a, const U256& b) {
  U128 low = a.low - b.low;
  a.high = a.high - b.high - (a.low < b.low ? 1 : 0);
  a.low = low;
  return a;
}

U256 ShiftLeftOne(const U256& a) { return {a.high << 1 | a.low >> 127, a.low << 1}; }

// a / d and its remainder, bit by bit (the quotient is checked by the
// caller against 38 digits).
U256 Divide(const U256& a, const U256& d, U256& remainder) {
  U256 quotient, rest;
  for (int bit = 255; bit >= 0; --bit) {
    rest = ShiftLeftOne(rest);
    const U128 word = bit >= 128 ? a.high : a.low;
    rest.low |= (word >> (bit % 128)) & 1;
    quotient = ShiftLeftOne(quotient);
    if (Compare(rest, d) >= 0) {
      rest = Subtract(rest, d);
      quotient.low |= 1;
    }
  }
  remainder = rest;
  return quotient;
}

U256 Add(const U256& a, const U256& b) {
  U128 low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

// a / d rounded half away from zero.
U256 DivideRounded(const U256& a, const U256& d) {
  U256 remainder;
  U256 quotient = Divide(a, d, remainder);
  if (Compare(remainder, Subtract(d, remainder)) >= 0) quotient = Add(quotient, U256{0, 1});
  return quotient;
}

const U256 kLimit{0, PowerOfTen(kMaxDecimalPrecision)};

// A signed result from a magnitude, if it has at most 38 digits.
std::optional<Decimal> Signed(const U256& magnitude, bool negative, int scale) {
  if (Compare(magnitude, kLimit) >= 0) return std::nullopt;
  __int128 v = static_cast<__int128>(magnitude.low);
  return Decimal{negative ? -v : v, static_cast<uint8_t>(scale)};
}

U128 Magnitude(__int128 v) { return v < 0 ? -static_cast<U128>(v) : static_cast<U128>(v); }

// magnitude * 10^up / 10^down, rounded half away from zero.
std::optional<U256> Scale(const U256& magnitude, int up, int down) {
  U256 v = magnitude;
  for (int i = 0; i < up; ++i) {
    // v * 10 without overflowing 256 bits (inputs are far below).
    U256 shifted3{v.high << 3 | v.low >> 125, v.low << 3};
    U256 shifted1 = ShiftLeftOne(v);
    U128 low = shifted3.low + shifted1.low;
    v.high = shifted3.high + shifted1.high + (low < shifted3.low ? 1 : 0);
    v.low = low;
  }
  if (down > 0) v = DivideRounded(v, U256{0, PowerOfTen(down)});
  return v;
}

// A magnitude at a new scale and sign.
std::optional<Decimal> Rescaled(const U256& magnitude, bool negative, int from, int to) {
  std::optional<U256> v = Scale(magnitude, to > from ? to - from : 0, from > to ? from - to : 0);
  if (!v) return std::nullopt;
  return Signed(*v, negative, to);
}

// a and b at the larger of their scales, as 256-bit magnitudes.
void Aligned(const Decimal& a, const Decimal& b, U256& x, U256& y, int& scale) {
  scale = std::max(a.scale, b.scale);
  x = *Scale(U256{0, Magnitude(a.unscaled)}, scale - a.scale, 0);
  y = *Scale(U256{0, Magnitude(b.unscaled)}, scale - b.scale, 0);
}

std::optional<Decimal> SignedSum(const Decimal& a, const Decimal& b, bool subtract, int resultScale) {
  U256 x, y;
  int scale;
  Aligned(a, b, x, y, scale);
  bool na = a.unscaled < 0, nb = (b.unscaled < 0) != subtract;
  if (na == nb) return Rescaled(Add(x, y), na, scale, resultScale);
  // Opposite signs: the larger magnitude decides the sign.
  if (Compare(x, y) >= 0) return Rescaled(Subtract(x, y), na, scale, resultScale);
  return Rescaled(Subtract(y, x), nb, scale, resultScale);
}

}  // namespace

int DigitCount(__int128 unscaled) {
  U128 v = Magnitude(unscaled);
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    ++digits;
  }
  return digits;
}

bool FitsPrecision(const Decimal& value, int precision) {
  return value.unscaled == 0 || DigitCount(value.unscaled) <= precision;
}

std::optional<Decimal> Rescale(const Decimal& value, int scale) {
  return Rescaled(U256{0, Magnitude(value.unscaled)}, value.unscaled < 0, value.scale, scale);
}

std::optional<Decimal> AddDecimals(const Decimal& a, const Decimal& b, int scale) { return SignedSum(a, b, false, scale); }

std::optional<Decimal> SubtractDecimals(const Decimal& a, const Decimal& b, int scale) {
  return SignedSum(a, b, true, scale);
}

std::optional<Decimal> MultiplyDecimals(const Decimal& a, const Decimal& b, int scale) {
  U256 product = Multiply(Magnitude(a.unscaled), Magnitude(b.unscaled));
  return Rescaled(product, (a.unscaled < 0) != (b.unscaled < 0), a.scale + b.scale, scale);
}

// a / b at the scale: a * 10^(scale + b.scale - a.scale) / b, rounded.
std::optional<Decimal> DivideDecimals(const Decimal& a, const Decimal& b, int scale) {
  int up = scale + b.scale - a.scale;
  if (up > kMaxDecimalPrecision || up < -kMaxDecimalPrecision) return std::nullopt;
  U256 dividend = *Scale(U256{0, Magnitude(a.unscaled)}, up > 0 ? up : 0, 0);
  U256 divisor = *Scale(U256{0, Magnitude(b.unscaled)}, up < 0 ? -up : 0, 0);
  return Signed(DivideRounded(dividend, divisor), (a.unscaled < 0) != (b.unscaled < 0), scale);
}

// The remainder takes the dividend's sign, as in SQL Server.
std::optional<Decimal> ModuloDecimals(const Decimal& a, const Decimal& b, int scale) {
  U256 x, y;
  int common;
  Aligned(a, b, x, y, common);
  U256 remainder;
  Divide(x, y, remainder);
  return Rescaled(remainder, a.unscaled < 0, common, scale);
}

int CompareDecimals(const Decimal& a, const Decimal& b) {
  bool na = a.unscaled < 0, nb = b.unscaled < 0;
  if (na != nb) return na ? -1 : 1;
  U256 x, y;
  int scale;
  Aligned(a, b, x, y, scale);
  int order = Compare(x, y);
  return na ? -order : order;
}

std::optional<ParsedDecimal> ParseDecimal(std::u16string_view text) {
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == u' ' || text[i] == u'\t')) ++i;
  while (end > i && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  U128 value = 0;
  int digits = 0, significant = 0, scale = 0;
  bool point = false, any = false;
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9') return std::nullopt;
    any = true;
    ++digits;
    if (point) ++scale;
    if (value == 0 && c == u'0' && !point) continue;  // leading zeros count for nothing
    if (++significant > kMaxDecimalPrecision) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - u'0');
  }
  if (!any) return std::nullopt;
  (void)digits;
  ParsedDecimal parsed;
  __int128 v = static_cast<__int128>(value);
  parsed.value = Decimal{negative ? -v : v, static_cast<uint8_t>(scale)};
  parsed.precision = std::max({significant, scale, 1});
  return parsed;
}

std::u16string DecimalText(const Decimal& value) {
  U128 v = Magnitude(value.unscaled);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v);
  while (digits.size() <= value.scale) digits.insert(digits.begin(), u'0');
  if (value.scale) digits.insert(digits.end() - value.scale, u'.');
  if (value.unscaled < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

double DecimalToDouble(const Decimal& value) {
  return static_cast<double>(value.unscaled) / std::pow(10.0, value.scale);
}

std::optional<Decimal> DecimalFromDouble(double value, int scale) {
  if (!std::isfinite(value)) return std::nullopt;
  long double scaled = std::round(static_cast<long double>(value) * std::pow(10.0L, scale));
  if (std::fabs(scaled) >= 1e38L) return std::nullopt;
  return Decimal{static_cast<__int128>(scaled), static_cast<uint8_t>(scale)};
}

}  // namespace quillmoor::server
