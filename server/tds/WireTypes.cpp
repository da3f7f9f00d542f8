#include "server/tds/WireTypes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "server/common/DateTime.h"
#include "server/tds/ByteReader.h"
#include "server/tds/Temporal.h"

namespace quillmoor::tds {

namespace {

using server::SqlType;
using server::TypeDecl;
using server::Value;

constexpr int32_t kMaxUnicodeChars = 4000;
constexpr int32_t kMaxAnsiBytes = 8000;
constexpr uint32_t kNTextMaxBytes = 0x7FFFFFFE;
constexpr uint32_t kTextMaxBytes = 0x7FFFFFFF;
constexpr uint32_t kDateTime2TextChars = 27;
// Fraction digits of a date-time value sent in a text column.
constexpr uint8_t kTextTimeScale = kMaxTimeScale;

// DATETIME counts days from 1900-01-01 within 1753-01-01 .. 9999-12-31 and
// 1/300 s within one day; a value outside is no DATETIME at all.
constexpr int32_t kFirstDateTimeDay = -53690;
constexpr int32_t kLastDateTimeDay = 2958463;
constexpr uint32_t kTicks300PerDay = 300u * 86400;
constexpr uint16_t kMinutesPerDay = 1440;
// DATE and DATETIME2 count days from 0001-01-01 up to 9999-12-31.
constexpr uint32_t kLastDate2Day = 3652058;

[[noreturn]] void OutOfRange(std::u16string typeName) { throw InvalidValue{std::move(typeName)}; }
[[noreturn]] void BadLength() { throw InvalidValue{}; }

// ---- Encodings: what a column of the type is sent as at a version.

ColumnEncoding IntEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::INTNTYPE, 4, 0, encoders::ByteLengthTypeInfo, encoders::IntN};
}

ColumnEncoding BigIntEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::INTNTYPE, 8, 0, encoders::ByteLengthTypeInfo, encoders::BigIntN};
}

ColumnEncoding BitEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::BITNTYPE, 1, 0, encoders::ByteLengthTypeInfo, encoders::BitN};
}

// NVARCHAR(n) up to 4,000 characters (0: the longest), beyond that the MAX
// form: PLP from TDS 7.2, NTEXT before.
ColumnEncoding NVarCharEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length >= 0 && type.length <= kMaxUnicodeChars) {
    const int32_t chars = type.length == 0 ? kMaxUnicodeChars : type.length;
    return {DataType::NVARCHARTYPE, static_cast<uint32_t>(chars * 2), kTextTimeScale, encoders::ShortTextTypeInfo,
            encoders::UnicodeText};
  }
  if (Has72Features(version))
    return {DataType::NVARCHARTYPE, USHORTMAXLEN, kTextTimeScale, encoders::ShortTextTypeInfo, encoders::PlpUnicodeText};
  return {DataType::NTEXTTYPE, kNTextMaxBytes, kTextTimeScale, encoders::LongTextTypeInfo, encoders::LongUnicodeText};
}

// NCHAR(n) is sent as itself where TDS can say it; otherwise as NVARCHAR.
ColumnEncoding NCharEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length > 0 && type.length <= kMaxUnicodeChars)
    return {DataType::NCHARTYPE, static_cast<uint32_t>(type.length * 2), kTextTimeScale, encoders::ShortTextTypeInfo,
            encoders::UnicodeText};
  return NVarCharEncoding(type, version);
}

ColumnEncoding VarCharEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length >= 0 && type.length <= kMaxAnsiBytes)
    return {DataType::BIGVARCHARTYPE, static_cast<uint32_t>(type.length == 0 ? kMaxAnsiBytes : type.length), kTextTimeScale,
            encoders::ShortTextTypeInfo, encoders::AnsiText};
  if (Has72Features(version))
    return {DataType::BIGVARCHARTYPE, USHORTMAXLEN, kTextTimeScale, encoders::ShortTextTypeInfo, encoders::PlpAnsiText};
  return {DataType::TEXTTYPE, kTextMaxBytes, kTextTimeScale, encoders::LongTextTypeInfo, encoders::LongAnsiText};
}

ColumnEncoding DateTimeEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::DATETIMNTYPE, 8, 0, encoders::ByteLengthTypeInfo, encoders::DateTimeN};
}

// DATETIME2 from TDS 7.3; older clients get its text, as SQL Server sends it
// to them.
ColumnEncoding DateTime2Encoding(const TypeDecl& type, TdsVersion version) {
  const uint8_t scale = std::min<uint8_t>(type.scale, kMaxTimeScale);
  if (HasDateTime2(version)) return {DataType::DATETIME2NTYPE, 0, scale, encoders::ScaleTypeInfo, encoders::DateTime2N};
  return {DataType::NVARCHARTYPE, kDateTime2TextChars * 2, scale, encoders::ShortTextTypeInfo, encoders::UnicodeText};
}

ColumnEncoding TinyIntEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::INTNTYPE, 1, 0, encoders::ByteLengthTypeInfo, encoders::TinyIntN};
}

ColumnEncoding SmallIntEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::INTNTYPE, 2, 0, encoders::ByteLengthTypeInfo, encoders::SmallIntN};
}

// The bytes a DECIMAL's value takes on the wire, its sign byte included.
uint32_t DecimalBytes(int32_t precision) { return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17; }

ColumnEncoding DecimalEncoding(const TypeDecl& type, TdsVersion) {
  return {DataType::DECIMALNTYPE, DecimalBytes(type.length), type.scale, encoders::DecimalTypeInfo, encoders::DecimalN,
          static_cast<uint8_t>(type.length)};
}

ColumnEncoding NumericEncoding(const TypeDecl& type, TdsVersion) {
  return {DataType::NUMERICNTYPE, DecimalBytes(type.length), type.scale, encoders::DecimalTypeInfo, encoders::DecimalN,
          static_cast<uint8_t>(type.length)};
}

ColumnEncoding FloatEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::FLTNTYPE, 8, 0, encoders::ByteLengthTypeInfo, encoders::FloatN};
}

ColumnEncoding RealEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::FLTNTYPE, 4, 0, encoders::ByteLengthTypeInfo, encoders::FloatN};
}

ColumnEncoding MoneyEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::MONEYNTYPE, 8, 4, encoders::ByteLengthTypeInfo, encoders::MoneyN};
}

ColumnEncoding SmallMoneyEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::MONEYNTYPE, 4, 4, encoders::ByteLengthTypeInfo, encoders::MoneyN};
}

ColumnEncoding CharEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length > 0 && type.length <= kMaxAnsiBytes)
    return {DataType::BIGCHARTYPE, static_cast<uint32_t>(type.length), kTextTimeScale, encoders::ShortTextTypeInfo,
            encoders::AnsiText};
  return VarCharEncoding(type, version);
}

// VARBINARY(n) up to 8,000 bytes; MAX as PLP from TDS 7.2, IMAGE before.
ColumnEncoding VarBinaryEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length >= 0 && type.length <= kMaxAnsiBytes)
    return {DataType::BIGVARBINARYTYPE, static_cast<uint32_t>(type.length == 0 ? kMaxAnsiBytes : type.length), 0,
            encoders::ShortBinaryTypeInfo, encoders::ShortBinary};
  if (Has72Features(version))
    return {DataType::BIGVARBINARYTYPE, USHORTMAXLEN, 0, encoders::ShortBinaryTypeInfo, encoders::PlpBinary};
  return {DataType::IMAGETYPE, kTextMaxBytes, 0, encoders::LongBinaryTypeInfo, encoders::LongBinary};
}

ColumnEncoding BinaryEncoding(const TypeDecl& type, TdsVersion version) {
  if (type.length > 0 && type.length <= kMaxAnsiBytes)
    return {DataType::BIGBINARYTYPE, static_cast<uint32_t>(type.length), 0, encoders::ShortBinaryTypeInfo,
            encoders::ShortBinary};
  return VarBinaryEncoding(type, version);
}

ColumnEncoding GuidEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::GUIDTYPE, 16, 0, encoders::ByteLengthTypeInfo, encoders::Guid};
}

ColumnEncoding SmallDateTimeEncoding(const TypeDecl&, TdsVersion) {
  return {DataType::DATETIMNTYPE, 4, 0, encoders::ByteLengthTypeInfo, encoders::SmallDateTimeN};
}

// DATE and TIME from TDS 7.3; older clients get their text.
ColumnEncoding DateEncoding(const TypeDecl&, TdsVersion version) {
  if (HasDateTime2(version)) return {DataType::DATENTYPE, 0, 0, encoders::IdTypeInfo, encoders::DateN};
  return {DataType::NVARCHARTYPE, 10 * 2, 0, encoders::ShortTextTypeInfo, encoders::DateAsText};
}

ColumnEncoding TimeEncoding(const TypeDecl& type, TdsVersion version) {
  const uint8_t scale = std::min<uint8_t>(type.scale, kMaxTimeScale);
  if (HasDateTime2(version)) return {DataType::TIMENTYPE, 0, scale, encoders::ScaleTypeInfo, encoders::TimeN};
  const uint32_t chars = 8 + (scale ? 1 + scale : 0);  // hh:mm:ss[.fffffff]
  return {DataType::NVARCHARTYPE, chars * 2, scale, encoders::ShortTextTypeInfo, encoders::TimeAsText};
}

// ---- Decoders: a received value as the engine's.

int64_t SignedInt(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | bytes[i];
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  if (bits < 64 && (v >> (bits - 1) & 1)) v |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(v);
}

Value IntegerValue(const ReceivedValue& r) {
  if (r.null) return std::monostate{};
  if (r.bytes.size() == 1) return int64_t{r.bytes[0]};  // TINYINT is unsigned
  return SignedInt(r.bytes);
}

void DecodeInt(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::Int, 0, 0};
  value = IntegerValue(r);
}

void DecodeTinyInt(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::TinyInt, 0, 0};
  value = IntegerValue(r);
}

void DecodeSmallInt(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::SmallInt, 0, 0};
  value = IntegerValue(r);
}

void DecodeBigInt(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::BigInt, 0, 0};
  value = IntegerValue(r);
}

void DecodeBit(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::Bit, 0, 0};
  value = r.null ? Value{} : Value{int64_t{r.bytes[0] != 0}};
}

// DATETIME: days since 1900-01-01 and 1/300 seconds.
void DecodeDateTime(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::DateTime, 0, 3};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const auto days = static_cast<int32_t>(in.U32());
  const uint32_t ticks300 = in.U32();
  if (days < kFirstDateTimeDay || days > kLastDateTimeDay || ticks300 >= kTicks300PerDay) OutOfRange(u"datetime");
  value = FromDateTime({days, ticks300});
}

// SMALLDATETIME: days since 1900-01-01 and minutes.
void DecodeSmallDateTime(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::SmallDateTime, 0, 0};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const uint16_t days = in.U16();
  const uint16_t minutes = in.U16();
  // Its 16-bit day count ends on 2079-06-06, SMALLDATETIME's last day.
  if (minutes >= kMinutesPerDay) OutOfRange(u"smalldatetime");
  value = FromDateTime({days, static_cast<uint32_t>(minutes) * 60 * 300});
}

// DATETIME2 with its scale.
void DecodeDateTime2(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::DateTime2, 0, r.scale};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const int timeLength = TimeLength(r.scale);
  if (r.bytes.size() != static_cast<size_t>(timeLength + 3)) BadLength();
  const uint64_t time = in.UnsignedLE(static_cast<size_t>(timeLength));
  const auto days = static_cast<uint32_t>(in.UnsignedLE(3));
  const server::Timestamp stamp = FromDateTime2(time, days, r.scale);
  if (stamp.ticks >= server::kTicksPerDay || days > kLastDate2Day) OutOfRange(u"datetime2");
  value = stamp;
}

void DecodeDate(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::Date, 0, 0};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const auto days = static_cast<uint32_t>(in.UnsignedLE(kDateBytes));
  if (days > kLastDate2Day) OutOfRange(u"date");
  value = server::Timestamp{static_cast<int32_t>(days), 0};
}

void DecodeTime(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::Time, 0, r.scale};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  const int timeLength = TimeLength(r.scale);
  if (r.bytes.size() != static_cast<size_t>(timeLength)) BadLength();
  ByteReader in(r.bytes);
  const server::Timestamp stamp = FromDateTime2(in.UnsignedLE(static_cast<size_t>(timeLength)), 0, r.scale);
  if (stamp.ticks >= server::kTicksPerDay) OutOfRange(u"time");
  value = stamp;
}

// DECIMAL and NUMERIC: a sign byte and the magnitude little-endian, no more
// digits than the declared precision.
void DecodeExact(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  if (r.precision < 1 || r.precision > 38 || r.scale > r.precision) BadLength();
  type = {sql, r.precision, r.scale};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  if (r.bytes.size() < 2 || r.bytes.size() > 17 || r.bytes[0] > 1) BadLength();
  unsigned __int128 magnitude = 0;
  for (size_t i = r.bytes.size(); i-- > 1;) magnitude = magnitude << 8 | r.bytes[i];
  unsigned __int128 limit = 1;
  for (int i = 0; i < r.precision; ++i) limit *= 10;
  if (magnitude >= limit) OutOfRange(sql == SqlType::Decimal ? u"decimal" : u"numeric");
  const auto signedMagnitude = static_cast<__int128>(magnitude);
  value = server::Decimal{r.bytes[0] ? signedMagnitude : -signedMagnitude, r.scale};
}

void DecodeDecimal(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeExact(r, SqlType::Decimal, type, value); }
void DecodeNumeric(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeExact(r, SqlType::Numeric, type, value); }

// FLT4 and FLT8, FLTN of either width.
void DecodeApproximate(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  type = {sql, 0, 0};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const double x = r.bytes.size() == 4 ? static_cast<double>(std::bit_cast<float>(in.U32()))
                                       : std::bit_cast<double>(in.U64());
  if (!std::isfinite(x)) OutOfRange(sql == SqlType::Real ? u"real" : u"float");
  value = x;
}

void DecodeFloat(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeApproximate(r, SqlType::Float, type, value); }
void DecodeReal(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeApproximate(r, SqlType::Real, type, value); }

// MONEY's two 32-bit halves (high first) or SMALLMONEY's one, in
// ten-thousandths.
void DecodeMoneyOf(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  type = {sql, 0, 4};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  int64_t units;
  if (r.bytes.size() == 4) {
    units = static_cast<int32_t>(in.U32());
  } else {
    const uint64_t high = in.U32();
    const uint64_t low = in.U32();
    units = static_cast<int64_t>(high << 32 | low);
  }
  value = server::Decimal{units, 4};
}

void DecodeMoney(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeMoneyOf(r, SqlType::Money, type, value); }
void DecodeSmallMoney(const ReceivedValue& r, TypeDecl& type, Value& value) {
  DecodeMoneyOf(r, SqlType::SmallMoney, type, value);
}

void DecodeGuid(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::UniqueIdentifier, 0, 0};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  if (r.bytes.size() != 16) BadLength();
  server::Guid g;
  std::copy(r.bytes.begin(), r.bytes.end(), g.bytes.begin());
  value = g;
}

void DecodeBytes(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  type = {sql, r.unbounded ? -1 : static_cast<int32_t>(r.declaredLength), 0};
  value = r.null ? Value{} : Value{server::Bytes(r.bytes.begin(), r.bytes.end())};
}

void DecodeVarBinary(const ReceivedValue& r, TypeDecl& type, Value& value) {
  DecodeBytes(r, SqlType::VarBinary, type, value);
}
void DecodeBinary(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeBytes(r, SqlType::Binary, type, value); }

// The declared length of a text: characters for the N types, -1 for MAX.
int32_t TextLength(const ReceivedValue& r, bool unicode) {
  if (r.unbounded) return -1;
  return static_cast<int32_t>(unicode ? r.declaredLength / 2 : r.declaredLength);
}

std::u16string Utf16FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() % 2) BadLength();
  ByteReader in(bytes);
  return in.Utf16(bytes.size() / 2);
}

void DecodeUnicodeText(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  type = {sql, TextLength(r, true), 0};
  value = r.null ? Value{} : Value{Utf16FromBytes(r.bytes)};
}

void DecodeNVarChar(const ReceivedValue& r, TypeDecl& type, Value& value) {
  DecodeUnicodeText(r, SqlType::NVarChar, type, value);
}

void DecodeNChar(const ReceivedValue& r, TypeDecl& type, Value& value) {
  DecodeUnicodeText(r, SqlType::NChar, type, value);
}

// Code page 1252 bytes, as the engine keeps VARCHAR values.
void DecodeAnsiText(const ReceivedValue& r, SqlType sql, TypeDecl& type, Value& value) {
  type = {sql, TextLength(r, false), 0};
  value = r.null ? Value{} : Value{std::string(r.bytes.begin(), r.bytes.end())};
}

void DecodeVarChar(const ReceivedValue& r, TypeDecl& type, Value& value) {
  DecodeAnsiText(r, SqlType::VarChar, type, value);
}
void DecodeChar(const ReceivedValue& r, TypeDecl& type, Value& value) { DecodeAnsiText(r, SqlType::Char, type, value); }

// ---- The table.
//
// Adding a SQL type to the wire is one row: the engine's SqlType; the
// function that gives a column of it its ColumnEncoding at a TDS version
// (its type id, and the TYPE_INFO writer and value writer from
// WireEncoders.h that frame it); the type ids, each with the declared length
// that selects it (0 for any), that clients send its values as; and the
// decoder that turns such a value's bytes into the engine's TypeDecl and
// Value. A type id must be received by one row only.
const WireTypeRow kWireTypes[] = {
    {SqlType::Int,
     IntEncoding,
     {{{DataType::NULLTYPE, 0}, {DataType::INT4TYPE, 0}, {DataType::INTNTYPE, 4}}},
     DecodeInt},
    {SqlType::TinyInt, TinyIntEncoding, {{{DataType::INT1TYPE, 0}, {DataType::INTNTYPE, 1}}}, DecodeTinyInt},
    {SqlType::SmallInt, SmallIntEncoding, {{{DataType::INT2TYPE, 0}, {DataType::INTNTYPE, 2}}}, DecodeSmallInt},
    {SqlType::BigInt, BigIntEncoding, {{{DataType::INT8TYPE, 0}, {DataType::INTNTYPE, 8}}}, DecodeBigInt},
    {SqlType::Bit, BitEncoding, {{{DataType::BITTYPE, 0}, {DataType::BITNTYPE, 0}}}, DecodeBit},
    {SqlType::Decimal, DecimalEncoding, {{{DataType::DECIMALTYPE, 0}, {DataType::DECIMALNTYPE, 0}}}, DecodeDecimal},
    {SqlType::Numeric, NumericEncoding, {{{DataType::NUMERICTYPE, 0}, {DataType::NUMERICNTYPE, 0}}}, DecodeNumeric},
    {SqlType::Float, FloatEncoding, {{{DataType::FLT8TYPE, 0}, {DataType::FLTNTYPE, 8}}}, DecodeFloat},
    {SqlType::Real, RealEncoding, {{{DataType::FLT4TYPE, 0}, {DataType::FLTNTYPE, 4}}}, DecodeReal},
    {SqlType::Money, MoneyEncoding, {{{DataType::MONEYTYPE, 0}, {DataType::MONEYNTYPE, 8}}}, DecodeMoney},
    {SqlType::SmallMoney, SmallMoneyEncoding, {{{DataType::MONEY4TYPE, 0}, {DataType::MONEYNTYPE, 4}}}, DecodeSmallMoney},
    {SqlType::NVarChar, NVarCharEncoding, {{{DataType::NVARCHARTYPE, 0}, {DataType::NTEXTTYPE, 0}}}, DecodeNVarChar},
    {SqlType::NChar, NCharEncoding, {{{DataType::NCHARTYPE, 0}}}, DecodeNChar},
    {SqlType::VarChar, VarCharEncoding, {{{DataType::BIGVARCHARTYPE, 0}, {DataType::TEXTTYPE, 0}}}, DecodeVarChar},
    {SqlType::Char, CharEncoding, {{{DataType::BIGCHARTYPE, 0}}}, DecodeChar},
    {SqlType::VarBinary, VarBinaryEncoding, {{{DataType::BIGVARBINARYTYPE, 0}, {DataType::IMAGETYPE, 0}}}, DecodeVarBinary},
    {SqlType::Binary, BinaryEncoding, {{{DataType::BIGBINARYTYPE, 0}}}, DecodeBinary},
    {SqlType::UniqueIdentifier, GuidEncoding, {{{DataType::GUIDTYPE, 0}}}, DecodeGuid},
    {SqlType::DateTime, DateTimeEncoding, {{{DataType::DATETIMETYPE, 0}, {DataType::DATETIMNTYPE, 8}}}, DecodeDateTime},
    {SqlType::SmallDateTime,
     SmallDateTimeEncoding,
     {{{DataType::DATETIM4TYPE, 0}, {DataType::DATETIMNTYPE, 4}}},
     DecodeSmallDateTime},
    {SqlType::DateTime2, DateTime2Encoding, {{{DataType::DATETIME2NTYPE, 0}}}, DecodeDateTime2},
    {SqlType::Date, DateEncoding, {{{DataType::DATENTYPE, 0}}}, DecodeDate},
    {SqlType::Time, TimeEncoding, {{{DataType::TIMENTYPE, 0}}}, DecodeTime},
};

}  // namespace

const WireTypeRow& WireTypeOf(SqlType type) {
  for (const WireTypeRow& row : kWireTypes)
    if (row.type == type) return row;
  throw std::logic_error("a SQL type without a row in the wire type table");
}

const WireTypeRow* WireTypeReceiving(DataType typeId, uint32_t declaredLength) {
  for (const WireTypeRow& row : kWireTypes)
    for (const ReceivedAs& as : row.receivedAs)
      if (as.typeId == typeId && Code(typeId) != 0 && (as.declaredLength == 0 || as.declaredLength == declaredLength))
        return &row;
  return nullptr;
}

}  // namespace quillmoor::tds
