// libFuzzer target with a structured mutator: RPC requests that are always
// well framed (every length prefix matches the bytes that follow) but carry
// hostile values and declarations: days before 1753 and after 9999, times of
// 24:00 and beyond, lengths a type cannot have, odd Unicode byte counts,
// scales above 7. The byte-level fuzzers rarely build such a request whole.
//
// Properties: a well-framed request always decodes (a bad value marks its
// parameter, never the request); every value that is not marked lies within
// its type; and every decoded value encodes again as a return value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "server/common/DateTime.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/Requests.h"
#include "server/tds/TdsProtocol.h"
#include "server/tds/TokenWriter.h"

using namespace quillmoor;
using namespace quillmoor::tds;

namespace {

// One parameter of the request: which kind of type, a byte that picks its
// declared length, scale or chunking, and its value bytes.
struct Record {
  uint8_t kind = 0;
  uint8_t shape = 0;
  std::vector<uint8_t> value;
};

enum Kind : uint8_t {
  kIntN, kBitN, kDateTimeN, kFixedDateTime, kFixedSmallDateTime, kDate, kDateTime2, kNVarChar, kVarChar,
  kNVarCharMax, kNText, kFixedInt, kFloatN, kNullType, kKinds
};

// The input: a version byte, then records as kind, shape, a 16-bit length
// and that many value bytes. Whatever does not parse is left out.
struct Request {
  uint8_t version = 0;
  std::vector<Record> records;
};

Request Parse(const uint8_t* data, size_t size) {
  Request request;
  if (size == 0) return request;
  request.version = data[0];
  size_t at = 1;
  while (at + 4 <= size) {
    Record r;
    r.kind = static_cast<uint8_t>(data[at] % kKinds);
    r.shape = data[at + 1];
    const size_t length = std::min<size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
    r.value.assign(data + at + 4, data + at + 4 + length);
    at += 4 + length;
    request.records.push_back(std::move(r));
  }
  return request;
}

std::vector<uint8_t> Serialize(const Request& request) {
  std::vector<uint8_t> out{request.version};
  for (const Record& r : request.records) {
    const size_t length = std::min<size_t>(r.value.size(), 0xFFFF);
    out.insert(out.end(), {r.kind, r.shape, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    out.insert(out.end(), r.value.begin(), r.value.begin() + static_cast<ptrdiff_t>(length));
  }
  return out;
}

// The value bytes cut or padded with zeros to n.
std::vector<uint8_t> Exactly(const std::vector<uint8_t>& value, size_t n) {
  std::vector<uint8_t> out(value.begin(), value.begin() + static_cast<ptrdiff_t>(std::min(n, value.size())));
  out.resize(n, 0);
  return out;
}

void Collation(ByteWriter& w) {
  static const uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};
  w.Raw(kCollation, 5);
}

// TYPE_INFO and value of one record; every length prefix counts the bytes
// written after it, while the declarations are free to lie.
void WriteRecord(ByteWriter& w, const Record& r) {
  const uint8_t declared = r.shape;
  const size_t n = std::min<size_t>(r.value.size(), 255);
  switch (r.kind) {
    case kIntN:
    case kBitN:
    case kDateTimeN:
    case kFloatN:
      w.U8(Code(r.kind == kIntN        ? DataType::INTNTYPE
                : r.kind == kBitN      ? DataType::BITNTYPE
                : r.kind == kDateTimeN ? DataType::DATETIMNTYPE
                                       : DataType::FLTNTYPE));
      w.U8(declared);
      w.U8(static_cast<uint8_t>(n));
      w.Raw(r.value.data(), n);
      return;
    case kFixedDateTime:
    case kFixedSmallDateTime:
    case kFixedInt: {
      const size_t fixed = r.kind == kFixedDateTime ? 8 : 4;
      w.U8(Code(r.kind == kFixedDateTime        ? DataType::DATETIMETYPE
                : r.kind == kFixedSmallDateTime ? DataType::DATETIM4TYPE
                                                : DataType::INT4TYPE));
      const auto bytes = Exactly(r.value, fixed);
      w.Raw(bytes.data(), bytes.size());
      return;
    }
    case kDate:
      w.U8(Code(DataType::DATENTYPE));
      w.U8(static_cast<uint8_t>(n));
      w.Raw(r.value.data(), n);
      return;
    case kDateTime2:
      w.U8(Code(DataType::DATETIME2NTYPE));
      w.U8(declared & 0x0F);  // scales up to 15, 8 and beyond being invalid
      w.U8(static_cast<uint8_t>(n));
      w.Raw(r.value.data(), n);
      return;
    case kNVarChar:
    case kVarChar: {
      const size_t length = std::min<size_t>(r.value.size(), 8000);
      w.U8(Code(r.kind == kNVarChar ? DataType::NVARCHARTYPE : DataType::BIGVARCHARTYPE));
      w.U16(static_cast<uint16_t>(declared * 32));  // a maximum that may be below the value's length
      Collation(w);
      w.U16(static_cast<uint16_t>(length));
      w.Raw(r.value.data(), length);
      return;
    }
    case kNVarCharMax: {
      // PLP in chunks of shape + 1 bytes; the total told or unknown.
      w.U8(Code(DataType::NVARCHARTYPE));
      w.U16(USHORTMAXLEN);
      Collation(w);
      w.U64(declared & 0x80 ? UNKNOWN_PLP_LEN : r.value.size());
      const size_t chunk = (declared & 0x7F) + 1;
      for (size_t at = 0; at < r.value.size(); at += chunk) {
        const size_t piece = std::min(chunk, r.value.size() - at);
        w.U32(static_cast<uint32_t>(piece));
        w.Raw(r.value.data() + at, piece);
      }
      w.U32(PLP_TERMINATOR);
      return;
    }
    case kNText:
      w.U8(Code(DataType::NTEXTTYPE));
      w.U32(0x7FFFFFFF);
      Collation(w);
      w.U32(static_cast<uint32_t>(r.value.size()));
      w.Raw(r.value.data(), r.value.size());
      return;
    default:
      w.U8(Code(DataType::NULLTYPE));  // no value bytes
      return;
  }
}

constexpr TdsVersion kVersions[] = {TdsVersion::V7_1, TdsVersion::V7_2, TdsVersion::V7_3A, TdsVersion::V7_3B,
                                    TdsVersion::V7_4};

// sp_executesql by id, as the clients send it, with the records as its values.
std::vector<uint8_t> BuildRpc(const Request& request, TdsVersion version) {
  ByteWriter w;
  if (Has72Features(version)) {
    w.U32(22);
    w.U32(18);
    w.U16(2);
    w.U64(0);
    w.U32(1);
  }
  w.U16(ProcIDSwitch);
  w.U16(Code(ProcId::Sp_ExecuteSql));
  w.U16(0);  // OptionFlags
  for (std::u16string_view text : {std::u16string_view(u"SELECT @v"), std::u16string_view(u"@v sql_variant")}) {
    w.BVarChar(u"");
    w.U8(0);
    w.U8(Code(DataType::NVARCHARTYPE));
    w.U16(8000);
    Collation(w);
    w.U16(static_cast<uint16_t>(text.size() * 2));
    w.Utf16(text);
  }
  for (const Record& r : request.records) {
    w.BVarChar(u"@v");
    w.U8(0);
    WriteRecord(w, r);
  }
  return w.Bytes();
}

// Values that sit on or just past the edges of the date and time types, in
// the byte order the wire uses.
std::vector<uint8_t> HostileValue(uint8_t kind, uint32_t pick) {
  auto le = [](uint64_t v, size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
  };
  auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  static const uint32_t kDays1900[] = {static_cast<uint32_t>(-53691), static_cast<uint32_t>(-53690), 0, 2958463,
                                       2958464, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  static const uint32_t kTicks300[] = {0, 25919999, 25920000, 0xFFFFFFFF};
  static const uint32_t kDays0001[] = {0, 3652058, 3652059, 0xFFFFFF};
  static const uint64_t kTime7[] = {0, 863999999999ull, 864000000000ull, 0xFFFFFFFFFFull};
  switch (kind) {
    case kDateTimeN:
    case kFixedDateTime:
      return concat(le(kDays1900[pick % 8], 4), le(kTicks300[(pick / 8) % 4], 4));
    case kFixedSmallDateTime:
      return concat(le(pick % 2 ? 0xFFFF : 0, 2), le((pick / 2) % 3 == 0 ? 1439 : (pick / 2) % 3 == 1 ? 1440 : 0xFFFF, 2));
    case kDate:
      return le(kDays0001[pick % 4], 3);
    case kDateTime2:
      return concat(le(kTime7[pick % 4], 5), le(kDays0001[(pick / 4) % 4], 3));
    default: {
      std::vector<uint8_t> odd(1 + pick % 9, 0x41);  // often an odd number of bytes
      return odd;
    }
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  Request request = Parse(data, size);
  uint32_t random = seed * 2654435761u;
  auto next = [&] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  if (request.records.empty() || next() % 8 == 0) {
    Record r;
    r.kind = static_cast<uint8_t>(next() % kKinds);
    r.shape = static_cast<uint8_t>(next());
    r.value = HostileValue(r.kind, next());
    request.records.insert(request.records.begin() + static_cast<ptrdiff_t>(next() % (request.records.size() + 1)), r);
  } else {
    Record& r = request.records[next() % request.records.size()];
    switch (next() % 6) {
      case 0:
        r.value = HostileValue(r.kind, next());
        break;
      case 1:
        r.kind = static_cast<uint8_t>(next() % kKinds);
        break;
      case 2:
        r.shape = static_cast<uint8_t>(next());
        break;
      case 3:
        if (request.records.size() > 1) request.records.erase(request.records.begin() + (&r - request.records.data()));
        break;
      case 4:
        request.version = static_cast<uint8_t>(next());
        break;
      default: {
        // Byte-level changes inside one value, its framing kept.
        r.value.resize(r.value.size() + 16);
        const size_t length = LLVMFuzzerMutate(r.value.data(), r.value.size() - 16, r.value.size());
        r.value.resize(length);
      }
    }
  }
  std::vector<uint8_t> out = Serialize(request);
  if (out.size() > maxSize) return size;  // keep the input as it was
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Request request = Parse(data, size);
  const TdsVersion version = kVersions[request.version % std::size(kVersions)];
  const std::vector<uint8_t> payload = BuildRpc(request, version);
  std::string error;
  const auto calls = DecodeRpc(payload, version, &error);
  if (!calls || calls->size() != 1 || calls->front().parameters.size() != request.records.size() + 2)
    __builtin_trap();  // a well-framed request must decode whole
  TokenWriter writer(version, u"fuzz");
  for (const RpcParameter& p : calls->front().parameters) {
    if (p.invalid || p.unsupportedType) continue;
    if (const auto* t = std::get_if<server::Timestamp>(&p.value)) {
      // Every date the decoder lets through lies within 0001-01-01 .. 9999-12-31, inside one day.
      if (t->days < 0 || t->days > 3652058 || t->ticks < 0 || t->ticks >= server::kTicksPerDay) __builtin_trap();
    }
    writer.ReturnValue(1, p.name, p.type, p.value);
  }
  return 0;
}
