#include "server/tds/WireTypes.h"

#include <algorithm>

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
  return {DataType::INTNTYPE, 8, 0, encoders::ByteLengthTypeInfo, encoders::IntN};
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

void DecodeBigInt(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::BigInt, 0, 0};
  value = IntegerValue(r);
}

void DecodeBit(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::Bit, 0, 0};
  value = r.null ? Value{} : Value{int64_t{r.bytes[0] != 0}};
}

// DATETIME, or SMALLDATETIME's days since 1900 and minutes.
void DecodeDateTime(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::DateTime, 0, 3};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  if (r.bytes.size() == 4) {
    const uint16_t days = in.U16();
    const uint16_t minutes = in.U16();
    if (minutes >= kMinutesPerDay) OutOfRange(u"smalldatetime");
    value = FromDateTime({days, static_cast<uint32_t>(minutes) * 60 * 300});
    return;
  }
  const auto days = static_cast<int32_t>(in.U32());
  const uint32_t ticks300 = in.U32();
  if (days < kFirstDateTimeDay || days > kLastDateTimeDay || ticks300 >= kTicks300PerDay) OutOfRange(u"datetime");
  value = FromDateTime({days, ticks300});
}

// DATETIME2 with its scale, or a DATE (midnight of its day).
void DecodeDateTime2(const ReceivedValue& r, TypeDecl& type, Value& value) {
  const bool date = r.typeId == DataType::DATENTYPE;
  type = {SqlType::DateTime2, 0, date ? uint8_t{0} : r.scale};
  if (r.null) {
    value = std::monostate{};
    return;
  }
  ByteReader in(r.bytes);
  const int timeLength = date ? 0 : TimeLength(r.scale);
  if (!date && r.bytes.size() != static_cast<size_t>(timeLength + 3)) BadLength();
  const uint64_t time = date ? 0 : in.UnsignedLE(static_cast<size_t>(timeLength));
  const auto days = static_cast<uint32_t>(in.UnsignedLE(3));
  const server::Timestamp stamp = FromDateTime2(time, days, date ? 0 : r.scale);
  if (date && days > kLastDate2Day) OutOfRange(u"date");
  if (stamp.ticks >= server::kTicksPerDay || days > kLastDate2Day) OutOfRange(u"datetime2");
  value = stamp;
}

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
void DecodeVarChar(const ReceivedValue& r, TypeDecl& type, Value& value) {
  type = {SqlType::VarChar, TextLength(r, false), 0};
  value = r.null ? Value{} : Value{std::string(r.bytes.begin(), r.bytes.end())};
}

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
     {{{DataType::NULLTYPE, 0}, {DataType::INT1TYPE, 0}, {DataType::INT2TYPE, 0}, {DataType::INT4TYPE, 0}, {DataType::INTNTYPE, 1}, {DataType::INTNTYPE, 2}, {DataType::INTNTYPE, 4}}},
     DecodeInt},
    {SqlType::BigInt, BigIntEncoding, {{{DataType::INT8TYPE, 0}, {DataType::INTNTYPE, 8}}}, DecodeBigInt},
    {SqlType::Bit, BitEncoding, {{{DataType::BITTYPE, 0}, {DataType::BITNTYPE, 0}}}, DecodeBit},
    {SqlType::NVarChar, NVarCharEncoding, {{{DataType::NVARCHARTYPE, 0}, {DataType::NTEXTTYPE, 0}}}, DecodeNVarChar},
    {SqlType::NChar, NCharEncoding, {{{DataType::NCHARTYPE, 0}}}, DecodeNChar},
    {SqlType::VarChar, VarCharEncoding, {{{DataType::BIGVARCHARTYPE, 0}, {DataType::BIGCHARTYPE, 0}, {DataType::TEXTTYPE, 0}}}, DecodeVarChar},
    {SqlType::DateTime, DateTimeEncoding, {{{DataType::DATETIMETYPE, 0}, {DataType::DATETIM4TYPE, 0}, {DataType::DATETIMNTYPE, 0}}}, DecodeDateTime},
    {SqlType::DateTime2, DateTime2Encoding, {{{DataType::DATENTYPE, 0}, {DataType::DATETIME2NTYPE, 0}}}, DecodeDateTime2},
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
