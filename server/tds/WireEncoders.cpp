#include "server/tds/WireEncoders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "server/common/Text.h"
#include "server/tds/Temporal.h"
#include "server/tds/WireCollation.h"

namespace quillmoor::tds::encoders {

namespace {

using server::ColumnInfo;
using server::Value;

static_assert(std::endian::native == std::endian::little, "the wire carries UTF-16LE");

// The low width (at most 8) bytes of v, least significant first.
uint8_t* PutLittleEndian(uint8_t* p, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
  return p;
}

void WriteCollation(ByteWriter& out, const ColumnInfo& column) {
  const std::array<uint8_t, 5> collation = WireCollation(column.collation);
  out.Raw(collation.data(), collation.size());
}

// Any value as UTF-16 text, for a text column whatever the engine put in it;
// a date-time with the column's fraction digits.
std::u16string AsUtf16(const ColumnEncoding& e, const Value& value) {
  if (auto* s = std::get_if<std::u16string>(&value)) return *s;
  if (auto* s = std::get_if<std::string>(&value)) return server::FromCodePage(*s);
  if (auto* i = std::get_if<int64_t>(&value)) return server::Widen(std::to_string(*i));
  if (auto* t = std::get_if<server::Timestamp>(&value)) return FormatDateTime2(*t, e.scale);
  return {};
}

// Any value as code page 1252 bytes, for a VARCHAR column.
std::string AsCodePage(const ColumnEncoding& e, const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return server::ToCodePage(AsUtf16(e, value));
}

bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// A 16-bit length, then the first bytes of data that fit the column.
void PutShortText(ByteWriter& out, const void* data, size_t bytes) {
  uint8_t* p = out.Grow(2 + bytes);
  p = PutLittleEndian(p, bytes, 2);
  if (bytes) std::memcpy(p, data, bytes);
}

void PutPlp(ByteWriter& out, const void* data, size_t bytes) {
  out.U64(bytes);
  if (bytes) {
    out.U32(static_cast<uint32_t>(bytes));
    out.Raw(data, bytes);
  }
  out.U32(PLP_TERMINATOR);
}

void PutLongText(ByteWriter& out, const void* data, size_t bytes) {
  const uint8_t textPointerAndTimestamp[TEXTPTR_LEN + kTextTimestampLength] = {};
  out.U8(TEXTPTR_LEN);
  out.Raw(textPointerAndTimestamp, sizeof textPointerAndTimestamp);
  out.U32(static_cast<uint32_t>(bytes));
  out.Raw(data, bytes);
}

}  // namespace

void ByteLengthTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo&) {
  out.U8(Code(e.typeId));
  out.U8(static_cast<uint8_t>(e.maxBytes));
}

void ScaleTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo&) {
  out.U8(Code(e.typeId));
  out.U8(e.scale);
}

void ShortTextTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo& column) {
  out.U8(Code(e.typeId));
  out.U16(static_cast<uint16_t>(e.maxBytes));
  WriteCollation(out, column);
}

void LongTextTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo& column) {
  out.U8(Code(e.typeId));
  out.U32(e.maxBytes);
  WriteCollation(out, column);
  out.UsVarChar(column.baseTable);  // TDS 7.1: the table name as one string
}

void IdTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo&) { out.U8(Code(e.typeId)); }

void DecimalTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo&) {
  out.U8(Code(e.typeId));
  out.U8(static_cast<uint8_t>(e.maxBytes));
  out.U8(e.precision);
  out.U8(e.scale);
}

void ShortBinaryTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo&) {
  out.U8(Code(e.typeId));
  out.U16(static_cast<uint16_t>(e.maxBytes));
}

void LongBinaryTypeInfo(ByteWriter& out, const ColumnEncoding& e, const ColumnInfo& column) {
  out.U8(Code(e.typeId));
  out.U32(e.maxBytes);
  out.UsVarChar(column.baseTable);
}

void DecimalN(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* d = std::get_if<server::Decimal>(&value);
  if (!d) return out.U8(GEN_NULL);
  const size_t length = e.maxBytes;
  unsigned __int128 magnitude = d->unscaled < 0 ? -static_cast<unsigned __int128>(d->unscaled) : d->unscaled;
  uint8_t* p = out.Grow(1 + length);
  *p++ = static_cast<uint8_t>(length);
  *p++ = d->unscaled < 0 ? 0 : 1;
  for (size_t i = 1; i < length; ++i) {
    *p++ = static_cast<uint8_t>(magnitude & 0xFF);
    magnitude >>= 8;
  }
}

void FloatN(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* x = std::get_if<double>(&value);
  if (!x) return out.U8(GEN_NULL);
  out.U8(static_cast<uint8_t>(e.maxBytes));
  if (e.maxBytes == 4) {
    out.U32(std::bit_cast<uint32_t>(static_cast<float>(*x)));
  } else {
    out.U64(std::bit_cast<uint64_t>(*x));
  }
}

void MoneyN(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* d = std::get_if<server::Decimal>(&value);
  if (!d) return out.U8(GEN_NULL);
  const auto units = static_cast<uint64_t>(static_cast<int64_t>(d->unscaled));  // at scale 4
  out.U8(static_cast<uint8_t>(e.maxBytes));
  if (e.maxBytes == 4) return out.U32(static_cast<uint32_t>(units));
  out.U32(static_cast<uint32_t>(units >> 32));
  out.U32(static_cast<uint32_t>(units));
}

void Guid(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* g = std::get_if<server::Guid>(&value);
  if (!g) return out.U8(GEN_NULL);
  out.U8(static_cast<uint8_t>(g->bytes.size()));
  out.Raw(g->bytes.data(), g->bytes.size());
}

void SmallDateTimeN(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U8(GEN_NULL);
  const DateTimeWire wire = ToDateTime(*time);
  out.U8(4);
  out.U16(static_cast<uint16_t>(wire.days));
  out.U16(static_cast<uint16_t>(wire.ticks300 / (300 * 60)));
}

void DateN(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U8(GEN_NULL);
  uint8_t* p = out.Grow(1 + kDateBytes);
  *p++ = kDateBytes;
  PutLittleEndian(p, static_cast<uint32_t>(time->days), kDateBytes);
}

void TimeN(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U8(GEN_NULL);
  const auto timeLength = static_cast<size_t>(TimeLength(e.scale));
  uint8_t* p = out.Grow(1 + timeLength);
  *p++ = static_cast<uint8_t>(timeLength);
  PutLittleEndian(p, ScaledTime(*time, e.scale), timeLength);
}

void DateAsText(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U16(CHARBIN_NULL);
  const std::u16string text = FormatDateTime2(*time, 0).substr(0, 10);
  PutShortText(out, text.data(), text.size() * 2);
}

void TimeAsText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U16(CHARBIN_NULL);
  const std::u16string text = FormatDateTime2(server::Timestamp{0, time->ticks}, e.scale).substr(11);
  PutShortText(out, text.data(), text.size() * 2);
}

void ShortBinary(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* bytes = std::get_if<server::Bytes>(&value);
  if (!bytes) return out.U16(CHARBIN_NULL);
  PutShortText(out, bytes->data(), std::min<size_t>(bytes->size(), e.maxBytes));
}

void PlpBinary(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* bytes = std::get_if<server::Bytes>(&value);
  if (!bytes) return out.U64(PLP_NULL);
  PutPlp(out, bytes->data(), bytes->size());
}

void LongBinary(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* bytes = std::get_if<server::Bytes>(&value);
  if (!bytes) return out.U8(GEN_NULL);
  PutLongText(out, bytes->data(), bytes->size());
}

namespace {

template <size_t Width>
void PutIntN(ByteWriter& out, const Value& value) {
  const auto* integer = std::get_if<int64_t>(&value);
  if (!integer) return out.U8(GEN_NULL);
  uint8_t* p = out.Grow(1 + Width);
  *p++ = static_cast<uint8_t>(Width);
  PutLittleEndian(p, static_cast<uint64_t>(*integer), Width);
}

}  // namespace

void TinyIntN(ByteWriter& out, const ColumnEncoding&, const Value& value) { PutIntN<1>(out, value); }
void SmallIntN(ByteWriter& out, const ColumnEncoding&, const Value& value) { PutIntN<2>(out, value); }
void IntN(ByteWriter& out, const ColumnEncoding&, const Value& value) { PutIntN<4>(out, value); }
void BigIntN(ByteWriter& out, const ColumnEncoding&, const Value& value) { PutIntN<8>(out, value); }

void BitN(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* integer = std::get_if<int64_t>(&value);
  if (!integer) return out.U8(GEN_NULL);
  out.U8(1);
  out.U8(*integer != 0);
}

void DateTimeN(ByteWriter& out, const ColumnEncoding&, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U8(GEN_NULL);
  const DateTimeWire wire = ToDateTime(*time);
  uint8_t* p = out.Grow(9);
  *p++ = 8;
  p = PutLittleEndian(p, static_cast<uint32_t>(wire.days), 4);
  PutLittleEndian(p, wire.ticks300, 4);
}

void DateTime2N(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const auto* time = std::get_if<server::Timestamp>(&value);
  if (!time) return out.U8(GEN_NULL);
  const auto timeLength = static_cast<size_t>(TimeLength(e.scale));
  uint8_t* p = out.Grow(1 + timeLength + 3);
  *p++ = static_cast<uint8_t>(timeLength + 3);
  p = PutLittleEndian(p, ScaledTime(*time, e.scale), timeLength);
  PutLittleEndian(p, static_cast<uint32_t>(time->days), 3);
}

// A UTF-16 text, the common case, goes into the packet as it stands; a
// value longer than its column would break the client's buffers.
void UnicodeText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  const size_t maxUnits = e.maxBytes / 2;
  if (const auto* wide = std::get_if<std::u16string>(&value))
    return PutShortText(out, wide->data(), std::min(wide->size(), maxUnits) * 2);
  if (IsNull(value)) return out.U16(CHARBIN_NULL);
  const std::u16string text = AsUtf16(e, value);
  PutShortText(out, text.data(), std::min(text.size(), maxUnits) * 2);
}

void AnsiText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  if (IsNull(value)) return out.U16(CHARBIN_NULL);
  const std::string text = AsCodePage(e, value);
  PutShortText(out, text.data(), std::min<size_t>(text.size(), e.maxBytes));
}

void PlpUnicodeText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  if (IsNull(value)) return out.U64(PLP_NULL);
  const std::u16string text = AsUtf16(e, value);
  PutPlp(out, text.data(), text.size() * 2);
}

void PlpAnsiText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  if (IsNull(value)) return out.U64(PLP_NULL);
  const std::string text = AsCodePage(e, value);
  PutPlp(out, text.data(), text.size());
}

void LongUnicodeText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  if (IsNull(value)) return out.U8(GEN_NULL);
  const std::u16string text = AsUtf16(e, value);
  PutLongText(out, text.data(), text.size() * 2);
}

void LongAnsiText(ByteWriter& out, const ColumnEncoding& e, const Value& value) {
  if (IsNull(value)) return out.U8(GEN_NULL);
  const std::string text = AsCodePage(e, value);
  PutLongText(out, text.data(), text.size());
}

}  // namespace quillmoor::tds::encoders
