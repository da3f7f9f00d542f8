#include "server/tds/Login7.h"

#include "server/tds/ByteReader.h"

namespace quillmoor::tds {

namespace {

// The fixed part up to and including ibAtchDBFile/cchAtchDBFile, the part
// every TDS 7.x login has.
constexpr size_t kFixedPartSize = 86;

// A name given as (offset, length in code units) into the login record.
std::u16string NameAt(std::span<const uint8_t> record, ByteReader& fields) {
  const uint16_t offset = fields.U16();
  const uint16_t count = fields.U16();
  if (count == 0) return {};
  if (size_t{offset} + size_t{count} * 2 > record.size()) throw DecodeError("LOGIN7 name lies outside the record");
  ByteReader text(record.subspan(offset, size_t{count} * 2));
  return text.Utf16(count);
}

}  // namespace

std::optional<Login7Request> DecodeLogin7(std::span<const uint8_t> payload, std::string* error) {
  try {
    ByteReader fixed(payload);
    const uint32_t length = fixed.U32();
    if (length < kFixedPartSize || length > payload.size())
      throw DecodeError("LOGIN7 length " + std::to_string(length) + " does not fit the message");
    const auto record = payload.first(length);
    Login7Request login;
    login.tdsVersion = fixed.U32();
    login.packetSize = fixed.U32();
    fixed.Skip(4);  // client program version
    fixed.Skip(4 + 4);      // client process id, connection id
    fixed.Skip(1 + 1 + 1);  // option flags 1 and 2, type flags
    fixed.Skip(1 + 4 + 4);  // option flags 3, time zone, LCID
    login.hostName = NameAt(record, fixed);
    login.userName = NameAt(record, fixed);
    fixed.Skip(4);  // the password: never read
    login.appName = NameAt(record, fixed);
    login.serverName = NameAt(record, fixed);
    fixed.Skip(4);  // extension
    login.libraryName = NameAt(record, fixed);
    login.language = NameAt(record, fixed);
    login.database = NameAt(record, fixed);
    return login;
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

}  // namespace quillmoor::tds
