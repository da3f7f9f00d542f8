#include "server/tds/Requests.h"

#include <algorithm>
#include <array>

#include "server/tds/ByteReader.h"
#include "server/tds/Temporal.h"
#include "server/tds/WireTypes.h"

namespace quillmoor::tds {

// How TDS frames the values of a type id, whatever the engine makes of them.
enum class Framing {
  Fixed,       // no TYPE_INFO; fixedLength bytes
  ByteLength,  // a declared length byte; the value's length byte, 0 for NULL
  Date,        // no TYPE_INFO; a length byte, 0 or fixedLength
  Scaled,      // a scale byte; the value's length byte
  Decimal,     // length, precision and scale; the value's length byte
  ShortText,   // a 16-bit maximum (0xFFFF: PLP) and, for text, the collation
  LongText,    // TEXT, NTEXT, IMAGE: a 32-bit maximum, the collation; a 32-bit length
};

struct FramingRow {
  DataType typeId{};
  Framing framing = Framing::Fixed;
  uint8_t fixedLength = 0;
  // ByteLength: the declared lengths the type may have (0 ends; none: any).
  std::array<uint8_t, 4> lengths{};
  bool collation = false;  // ShortText and LongText: text rather than binary
  bool noMax = false;      // ShortText: a fixed-length type, which cannot be MAX
};

namespace {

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


constexpr FramingRow kFramings[] = {
    {DataType::NULLTYPE, Framing::Fixed, 0},
    {DataType::INT1TYPE, Framing::Fixed, 1},
    {DataType::BITTYPE, Framing::Fixed, 1},
    {DataType::INT2TYPE, Framing::Fixed, 2},
    {DataType::INT4TYPE, Framing::Fixed, 4},
    {DataType::DATETIM4TYPE, Framing::Fixed, 4},
    {DataType::FLT4TYPE, Framing::Fixed, 4},
    {DataType::MONEY4TYPE, Framing::Fixed, 4},
    {DataType::MONEYTYPE, Framing::Fixed, 8},
    {DataType::DATETIMETYPE, Framing::Fixed, 8},
    {DataType::FLT8TYPE, Framing::Fixed, 8},
    {DataType::INT8TYPE, Framing::Fixed, 8},
    {DataType::INTNTYPE, Framing::ByteLength, 0, {1, 2, 4, 8}},
    {DataType::BITNTYPE, Framing::ByteLength, 0, {1}},
    {DataType::DATETIMNTYPE, Framing::ByteLength, 0, {4, 8}},
    {DataType::FLTNTYPE, Framing::ByteLength},
    {DataType::MONEYNTYPE, Framing::ByteLength},
    {DataType::GUIDTYPE, Framing::ByteLength},
    {DataType::DECIMALTYPE, Framing::Decimal},
    {DataType::NUMERICTYPE, Framing::Decimal},
    {DataType::DECIMALNTYPE, Framing::Decimal},
    {DataType::NUMERICNTYPE, Framing::Decimal},
    {DataType::DATENTYPE, Framing::Date, 3},
    {DataType::TIMENTYPE, Framing::Scaled},
    {DataType::DATETIME2NTYPE, Framing::Scaled},
    {DataType::DATETIMEOFFSETNTYPE, Framing::Scaled},
    {DataType::BIGVARCHARTYPE, Framing::ShortText, 0, {}, true, false},
    {DataType::BIGCHARTYPE, Framing::ShortText, 0, {}, true, true},
    {DataType::NVARCHARTYPE, Framing::ShortText, 0, {}, true, false},
    {DataType::NCHARTYPE, Framing::ShortText, 0, {}, true, true},
    {DataType::BIGVARBINARYTYPE, Framing::ShortText, 0, {}, false, false},
    {DataType::BIGBINARYTYPE, Framing::ShortText, 0, {}, false, true},
    {DataType::TEXTTYPE, Framing::LongText, 0, {}, true},
    {DataType::NTEXTTYPE, Framing::LongText, 0, {}, true},
    {DataType::IMAGETYPE, Framing::LongText, 0, {}, false},
};

std::string HexByte(uint8_t value) {
  const char* digits = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

[[noreturn]] void BadLength() { throw InvalidValue{}; }

// A PLP value: total length (or NULL / unknown), then chunks up to a zero
// terminator. Sizes are bounded by the message, which is already capped.
std::optional<std::vector<uint8_t>> ReadPlp(ByteReader& in) {
  const uint64_t total = in.U64();
  if (total == PLP_NULL) return std::nullopt;
  if (total != UNKNOWN_PLP_LEN && total > in.Remaining()) throw DecodeError("PLP length exceeds the message");
  std::vector<uint8_t> data;
  while (true) {
    const uint32_t chunk = in.U32();
    if (chunk == PLP_TERMINATOR) break;
    auto bytes = in.Take(chunk);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  if (total != UNKNOWN_PLP_LEN && data.size() != total) BadLength();
  return data;
}

// A value behind a length of width bytes, the all-ones length meaning NULL.
void ReadLengthPrefixed(ByteReader& v, size_t width, uint32_t nullLength, ReceivedValue& r) {
  const auto length = static_cast<uint32_t>(v.UnsignedLE(width));
  r.null = length == nullLength;
  if (!r.null) r.bytes = v.Take(length);
}

// A value sized by one length byte, 0 being NULL.
void ReadByteLength(ByteReader& v, ReceivedValue& r) {
  const uint8_t length = v.U8();
  r.bytes = v.Take(length);
  r.null = length == 0;
}

bool AllowedLength(const FramingRow& f, uint32_t declared) {
  if (f.lengths[0] == 0) return true;
  return std::find(f.lengths.begin(), f.lengths.end(), declared) != f.lengths.end() && declared != 0;
}

// The value's bytes as its framing has them; plp keeps a PLP value's chunks
// joined. Throws InvalidValue for a length its TYPE_INFO rules out.
void ReadFramedValue(const ReceivedType& type, ByteReader& v, ReceivedValue& r, std::vector<uint8_t>& plp) {
  const FramingRow& f = *type.framing;
  switch (f.framing) {
    case Framing::Fixed:
      r.bytes = v.Take(f.fixedLength);
      r.null = f.fixedLength == 0;
      return;
    case Framing::ByteLength:
      ReadByteLength(v, r);
      if (!r.null && r.bytes.size() != type.declaredLength) BadLength();
      if (!AllowedLength(f, type.declaredLength)) BadLength();
      return;
    case Framing::Date:
      ReadByteLength(v, r);
      if (!r.null && r.bytes.size() != f.fixedLength) BadLength();
      return;
    case Framing::Scaled:
      ReadByteLength(v, r);
      if (type.scale > kMaxTimeScale) BadLength();
      return;
    case Framing::Decimal:
      ReadByteLength(v, r);
      return;
    case Framing::ShortText:
      if (type.unbounded) {
        auto data = ReadPlp(v);
        if (f.noMax) BadLength();
        r.null = !data;
        if (data) plp = std::move(*data);
        r.bytes = plp;
        return;
      }
      ReadLengthPrefixed(v, 2, CHARBIN_NULL, r);
      if (!r.null && r.bytes.size() > type.declaredLength) BadLength();
      return;
    case Framing::LongText:
      ReadLengthPrefixed(v, 4, LONGLEN_NULL, r);
      return;
  }
}

}  // namespace

ReceivedType ReadTypeInfo(ByteReader& t) {
  ReceivedType type;
  const auto id = static_cast<DataType>(t.U8());
  for (const FramingRow& f : kFramings)
    if (f.typeId == id) type.framing = &f;
  if (!type.framing) throw DecodeError("parameter data type 0x" + HexByte(Code(id)) + " is unknown");
  const FramingRow& f = *type.framing;
  switch (f.framing) {
    case Framing::Fixed:
      type.declaredLength = f.fixedLength;
      break;
    case Framing::ByteLength:
      type.declaredLength = t.U8();
      break;
    case Framing::Date:
      break;
    case Framing::Scaled:
      type.scale = t.U8();
      break;
    case Framing::Decimal:
      type.declaredLength = t.U8();
      type.precision = t.U8();
      type.scale = t.U8();
      break;
    case Framing::ShortText:
      type.declaredLength = t.U16();
      type.unbounded = type.declaredLength == USHORTMAXLEN;
      if (f.collation) t.Skip(kCollationLength);  // the server's collation is assumed for VARCHAR data
      break;
    case Framing::LongText:
      type.declaredLength = t.U32();
      type.unbounded = true;
      if (f.collation) t.Skip(kCollationLength);
      break;
  }
  return type;
}

DataType ReceivedType::TypeId() const { return framing->typeId; }

bool ReceivedType::LongText() const { return framing->framing == Framing::LongText; }

void ReadValue(const ReceivedType& type, ByteReader& v, RpcParameter& p) {
  try {
    ReceivedValue r;
    r.typeId = type.TypeId();
    r.declaredLength = type.declaredLength;
    r.precision = type.precision;
    r.scale = type.scale;
    r.unbounded = type.unbounded;
    std::vector<uint8_t> plp;
    ReadFramedValue(type, v, r, plp);
    const WireTypeRow* row = WireTypeReceiving(r.typeId, r.declaredLength);
    if (!row) {
      p.unsupportedType = Code(r.typeId);
      return;
    }
    row->decode(r, p.type, p.value);
  } catch (const InvalidValue& invalid) {
    p.value = std::monostate{};
    p.invalid = RpcParameter::Invalid{Code(type.TypeId()), invalid.typeName};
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
    ReadValue(ReadTypeInfo(in), in, p);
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
