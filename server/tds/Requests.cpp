#include "server/tds/Requests.h"

#include "server/common/DateTime.h"
#include "server/tds/ByteReader.h"
#include "server/tds/Temporal.h"

namespace quillmoor::tds {

namespace {

using server::SqlType;
using server::TypeDecl;
using server::Value;

// ALL_HEADERS (TDS 7.2 and later): a total length that covers itself, then
// headers that each carry their own length. Only its extent matters here.
void SkipAllHeaders(ByteReader& in) {
  const uint32_t total = in.U32();
  if (total < 4 || total - 4 > in.Remaining()) throw DecodeError("ALL_HEADERS length does not fit the message");
  ByteReader headers(in.Take(total - 4));
  while (!headers.AtEnd()) {
    const uint32_t length = headers.U32();
    if (length < 6 || length - 4 > headers.Remaining()) throw DecodeError("a stream header has a bad length");
    headers.Skip(length - 4);
  }
}

int FixedLength(DataType type) {
  switch (type) {
    case DataType::NULLTYPE:
      return 0;
    case DataType::INT1TYPE:
    case DataType::BITTYPE:
      return 1;
    case DataType::INT2TYPE:
      return 2;
    case DataType::INT4TYPE:
    case DataType::DATETIM4TYPE:
    case DataType::FLT4TYPE:
    case DataType::MONEY4TYPE:
      return 4;
    case DataType::MONEYTYPE:
    case DataType::DATETIMETYPE:
    case DataType::FLT8TYPE:
    case DataType::INT8TYPE:
      return 8;
    default:
      return -1;
  }
}

int64_t SignedInt(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | bytes[i];
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  if (bits < 64 && (v >> (bits - 1) & 1)) v |= ~uint64_t{0} << bits;
  return static_cast<int64_t>(v);
}

Value IntegerValue(std::span<const uint8_t> bytes) {
  if (bytes.size() == 1) return int64_t{bytes[0]};  // TINYINT is unsigned
  return SignedInt(bytes);
}

// Thrown once a parameter's bytes are all read, when they make no value of
// its type: the request is still well framed, so only that call fails.
struct InvalidValue {
  std::u16string typeName;  // empty: a length or scale the type cannot have
};

[[noreturn]] void OutOfRange(std::u16string typeName) { throw InvalidValue{std::move(typeName)}; }
[[noreturn]] void BadLength() { throw InvalidValue{}; }

TypeDecl IntegerDecl(size_t width) { return {width == 8 ? SqlType::BigInt : SqlType::Int, 0, 0}; }

// DATETIME counts days from 1900-01-01 within 1753-01-01 .. 9999-12-31 and
// 1/300 s within one day; a value outside is no DATETIME at all.
constexpr int32_t kFirstDateTimeDay = -53690;
constexpr int32_t kLastDateTimeDay = 2958463;
constexpr uint32_t kTicks300PerDay = 300u * 86400;
constexpr uint16_t kMinutesPerDay = 1440;
// DATE and DATETIME2 count days from 0001-01-01 up to 9999-12-31.
constexpr uint32_t kLastDate2Day = 3652058;

Value DateTimeValue(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  if (bytes.size() == 4) {  // SMALLDATETIME: days since 1900 and minutes
    const uint16_t days = r.U16();
    const uint16_t minutes = r.U16();
    if (minutes >= kMinutesPerDay) OutOfRange(u"smalldatetime");
    return FromDateTime({days, static_cast<uint32_t>(minutes) * 60 * 300});
  }
  const auto days = static_cast<int32_t>(r.U32());
  const uint32_t ticks300 = r.U32();
  if (days < kFirstDateTimeDay || days > kLastDateTimeDay || ticks300 >= kTicks300PerDay) OutOfRange(u"datetime");
  return FromDateTime({days, ticks300});
}

// A PLP value: total length (or NULL / unknown), then chunks up to a zero
// terminator. Sizes are bounded by the message, which is already capped.
std::optional<std::vector<uint8_t>> ReadPlp(ByteReader& in) {
  const uint64_t total = in.U64();
  if (total == ~uint64_t{0}) return std::nullopt;
  if (total != ~uint64_t{0} - 1 && total > in.Remaining()) throw DecodeError("PLP length exceeds the message");
  std::vector<uint8_t> data;
  while (true) {
    const uint32_t chunk = in.U32();
    if (chunk == 0) break;
    auto bytes = in.Take(chunk);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  if (total != ~uint64_t{0} - 1 && data.size() != total) BadLength();
  return data;
}

std::u16string Utf16FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() % 2) BadLength();
  ByteReader r(bytes);
  return r.Utf16(bytes.size() / 2);
}

// Text and binary types: their value is NULL or bytes.
Value CharacterValue(DataType type, const std::optional<std::vector<uint8_t>>& data) {
  if (!data) return std::monostate{};
  if (type == DataType::NVARCHARTYPE || type == DataType::NCHARTYPE || type == DataType::NTEXTTYPE) return Utf16FromBytes(*data);
  return std::string(data->begin(), data->end());  // code page 1252, as the engine keeps it
}

TypeDecl CharacterDecl(DataType type, uint32_t maxLength, bool max) {
  const bool unicode = type == DataType::NVARCHARTYPE || type == DataType::NCHARTYPE || type == DataType::NTEXTTYPE;
  const SqlType sql = type == DataType::NCHARTYPE ? SqlType::NChar : unicode ? SqlType::NVarChar : SqlType::VarChar;
  const int32_t length = max || type == DataType::NTEXTTYPE || type == DataType::TEXTTYPE ? -1 : static_cast<int32_t>(unicode ? maxLength / 2 : maxLength);
  return {sql, length, 0};
}

// Types of a fixed size, with no TYPE_INFO beyond their id.
void ReadFixedValue(DataType type, std::span<const uint8_t> bytes, RpcParameter& p) {
  switch (type) {
    case DataType::NULLTYPE:
      p.type = {SqlType::Int, 0, 0};
      p.value = std::monostate{};
      return;
    case DataType::BITTYPE:
      p.type = {SqlType::Bit, 0, 0};
      p.value = int64_t{bytes[0] != 0};
      return;
    case DataType::INT1TYPE:
    case DataType::INT2TYPE:
    case DataType::INT4TYPE:
    case DataType::INT8TYPE:
      p.type = IntegerDecl(bytes.size());
      p.value = IntegerValue(bytes);
      return;
    case DataType::DATETIMETYPE:
    case DataType::DATETIM4TYPE:
      p.type = {SqlType::DateTime, 0, 3};
      p.value = DateTimeValue(bytes);
      return;
    default:
      p.unsupportedType = Code(type);
  }
}

// INTN, BITN, DATETIMN and the other nullable types sized by one byte.
void ReadByteLengthValue(DataType type, ByteReader& t, ByteReader& v, RpcParameter& p) {
  const uint8_t declared = t.U8();
  const uint8_t length = v.U8();
  auto bytes = v.Take(length);
  if (length != 0 && length != declared) BadLength();
  if (type == DataType::INTNTYPE && declared != 1 && declared != 2 && declared != 4 && declared != 8) BadLength();
  if ((type == DataType::BITNTYPE && declared != 1) || (type == DataType::DATETIMNTYPE && declared != 4 && declared != 8)) BadLength();
  if (type == DataType::INTNTYPE) {
    p.type = IntegerDecl(declared);
    p.value = length ? IntegerValue(bytes) : Value{};
  } else if (type == DataType::BITNTYPE) {
    p.type = {SqlType::Bit, 0, 0};
    p.value = length ? Value{int64_t{bytes[0] != 0}} : Value{};
  } else if (type == DataType::DATETIMNTYPE) {
    p.type = {SqlType::DateTime, 0, 3};
    p.value = length ? DateTimeValue(bytes) : Value{};
  } else {
    p.unsupportedType = Code(type);
  }
}

// DATE, and TIME, DATETIME2 and DATETIMEOFFSET with their scale.
void ReadDateTime2Value(DataType type, ByteReader& t, ByteReader& v, RpcParameter& p) {
  if (type == DataType::DATENTYPE) {
    const uint8_t length = v.U8();
    ByteReader value(v.Take(length));
    if (length != 0 && length != kDateBytes) BadLength();
    p.type = {SqlType::DateTime2, 0, 0};
    if (length == 0) {
      p.value = std::monostate{};
      return;
    }
    const auto days = static_cast<uint32_t>(value.UnsignedLE(kDateBytes));
    if (days > kLastDate2Day) OutOfRange(u"date");
    p.value = FromDateTime2(0, days, 0);
    return;
  }
  const uint8_t scale = t.U8();
  const uint8_t length = v.U8();
  ByteReader value(v.Take(length));
  if (scale > kMaxTimeScale) BadLength();
  if (type != DataType::DATETIME2NTYPE) {
    p.unsupportedType = Code(type);
    return;
  }
  p.type = {SqlType::DateTime2, 0, scale};
  if (length == 0) {
    p.value = std::monostate{};
    return;
  }
  const int timeLength = TimeLength(scale);
  if (length != timeLength + kDateBytes) BadLength();
  const uint64_t time = value.UnsignedLE(static_cast<size_t>(timeLength));
  const auto days = static_cast<uint32_t>(value.UnsignedLE(kDateBytes));
  const auto stamp = FromDateTime2(time, days, scale);
  if (stamp.ticks >= server::kTicksPerDay || days > kLastDate2Day) OutOfRange(u"datetime2");
  p.value = stamp;
}

// VARCHAR, CHAR, NVARCHAR, NCHAR (MAX as PLP) and their binary cousins.
void ReadCharacterValue(DataType type, ByteReader& t, ByteReader& v, RpcParameter& p) {
  const uint16_t maxLength = t.U16();
  const bool character = type != DataType::BIGVARBINARYTYPE && type != DataType::BIGBINARYTYPE;
  if (character) t.Skip(kCollationLength);  // the server's is assumed for VARCHAR data
  const bool plp = maxLength == USHORTMAXLEN;
  std::optional<std::vector<uint8_t>> data;
  if (plp) {
    data = ReadPlp(v);
    if (type == DataType::BIGCHARTYPE || type == DataType::NCHARTYPE || type == DataType::BIGBINARYTYPE) BadLength();  // a fixed-length type cannot be MAX
  } else if (const uint16_t length = v.U16(); length != CHARBIN_NULL) {
    auto bytes = v.Take(length);
    if (length > maxLength) BadLength();
    data.emplace(bytes.begin(), bytes.end());
  }
  if (!character) {
    p.unsupportedType = Code(type);
    return;
  }
  p.type = CharacterDecl(type, maxLength, plp);
  p.value = CharacterValue(type, data);
}

// TEXT, NTEXT and IMAGE, which TDS 7.1 clients send for long values: an RPC
// parameter only, its TYPE_INFO and value in the one stream.
void ReadTextValue(DataType type, ByteReader& in, RpcParameter& p) {
  in.U32();  // declared maximum
  if (type != DataType::IMAGETYPE) in.Skip(kCollationLength);
  std::optional<std::vector<uint8_t>> data;
  if (const uint32_t length = in.U32(); length != LONGLEN_NULL) {
    auto bytes = in.Take(length);
    data.emplace(bytes.begin(), bytes.end());
  }
  if (type == DataType::IMAGETYPE) {
    p.unsupportedType = Code(type);
    return;
  }
  p.type = CharacterDecl(type, 0, true);
  p.value = CharacterValue(type, data);
}

std::string HexByte(uint8_t value) {
  const char* digits = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

// Reads the TYPE_INFO after the type id and a value of that type into p.
void ReadValueOfType(DataType type, ByteReader& t, ByteReader& v, RpcParameter& p) {
  if (const int fixed = FixedLength(type); fixed >= 0) return ReadFixedValue(type, v.Take(static_cast<size_t>(fixed)), p);
  if (&t != &v && (type == DataType::TEXTTYPE || type == DataType::NTEXTTYPE || type == DataType::IMAGETYPE))
    throw DecodeError("TEXT, NTEXT and IMAGE columns cannot be bulk loaded");
  switch (type) {
    case DataType::INTNTYPE:
    case DataType::BITNTYPE:
    case DataType::DATETIMNTYPE:
    case DataType::FLTNTYPE:
    case DataType::MONEYNTYPE:
    case DataType::GUIDTYPE:
      return ReadByteLengthValue(type, t, v, p);
    case DataType::DECIMALNTYPE:
    case DataType::NUMERICNTYPE:
    case DataType::DECIMALTYPE:
    case DataType::NUMERICTYPE:
      t.U8();     // length
      t.Skip(2);  // precision, scale
      v.Skip(v.U8());
      p.unsupportedType = Code(type);
      return;
    case DataType::DATENTYPE:
    case DataType::TIMENTYPE:
    case DataType::DATETIME2NTYPE:
    case DataType::DATETIMEOFFSETNTYPE:
      return ReadDateTime2Value(type, t, v, p);
    case DataType::BIGVARCHARTYPE:
    case DataType::BIGCHARTYPE:
    case DataType::NVARCHARTYPE:
    case DataType::NCHARTYPE:
    case DataType::BIGVARBINARYTYPE:
    case DataType::BIGBINARYTYPE:
      return ReadCharacterValue(type, t, v, p);
    case DataType::TEXTTYPE:
    case DataType::NTEXTTYPE:
    case DataType::IMAGETYPE:
      return ReadTextValue(type, t, p);
    default:
      throw DecodeError("parameter data type 0x" + HexByte(Code(type)) + " is unknown");
  }
}

}  // namespace

void ReadTypedValue(ByteReader& t, ByteReader& v, RpcParameter& p) {
  const auto type = static_cast<DataType>(t.U8());
  try {
    ReadValueOfType(type, t, v, p);
  } catch (const InvalidValue& invalid) {
    p.value = std::monostate{};
    p.invalid = RpcParameter::Invalid{Code(type), invalid.typeName};
  }
}

namespace {


RpcCall ReadCall(ByteReader& in) {
  RpcCall call;
  const uint16_t nameLength = in.U16();
  if (nameLength == ProcIDSwitch) {
    call.procedureId = in.U16();
  } else {
    if (nameLength == 0) throw DecodeError("RPC without a procedure name or id");
    call.procedureName = in.Utf16(nameLength);
  }
  in.Skip(sizeof(uint16_t));  // OptionFlags
  while (!in.AtEnd()) {
    const uint8_t next = in.PeekU8();
    if (next == RpcBatchSeparator::BatchFlagBefore72 || next == RpcBatchSeparator::BatchFlag) break;
    RpcParameter p;
    p.name = in.BVarChar();
    p.output = (in.U8() & RpcStatusFlags::fByRefValue) != 0;
    ReadTypedValue(in, in, p);
    call.parameters.push_back(std::move(p));
  }
  return call;
}

}  // namespace

std::optional<SqlBatchRequest> DecodeSqlBatch(std::span<const uint8_t> payload, TdsVersion version,
                                              std::string* error) {
  try {
    ByteReader in(payload);
    if (Has72Features(version)) SkipAllHeaders(in);
    if (in.Remaining() % 2) throw DecodeError("batch text has an odd number of bytes");
    return SqlBatchRequest{in.Utf16(in.Remaining() / 2)};
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

std::optional<std::vector<RpcCall>> DecodeRpc(std::span<const uint8_t> payload, TdsVersion version,
                                              std::string* error) {
  try {
    ByteReader in(payload);
    if (Has72Features(version)) SkipAllHeaders(in);
    std::vector<RpcCall> calls;
    calls.push_back(ReadCall(in));
    while (!in.AtEnd()) {
      in.U8();  // separator
      if (in.AtEnd()) break;
      calls.push_back(ReadCall(in));
    }
    return calls;
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

std::optional<TransactionRequest> DecodeTransactionRequest(std::span<const uint8_t> payload, TdsVersion version,
                                                           std::string* error) {
  try {
    ByteReader in(payload);
    if (Has72Features(version)) SkipAllHeaders(in);
    TransactionRequest request;
    const auto requestType = static_cast<TransactionRequestType>(in.U16());
    if (requestType == TransactionRequestType::TM_BEGIN_XACT) {
      request.kind = TransactionRequest::Kind::Begin;
      in.U8();  // isolation level: the session's own applies
      in.BVarChar();
    } else if (requestType == TransactionRequestType::TM_COMMIT_XACT ||
               requestType == TransactionRequestType::TM_ROLLBACK_XACT) {
      request.kind = requestType == TransactionRequestType::TM_COMMIT_XACT ? TransactionRequest::Kind::Commit
                                                                           : TransactionRequest::Kind::Rollback;
      in.BVarChar();
      request.beginAnother = (in.U8() & fBeginXact) != 0;
      if (request.beginAnother) {
        in.U8();
        in.BVarChar();
      }
    }
    return request;
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

}  // namespace quillmoor::tds
