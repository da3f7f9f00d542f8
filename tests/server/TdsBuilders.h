// Builds client messages byte by byte, for tests that feed the decoders or
// talk to the server on a raw socket.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/tds/ByteWriter.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::test {

// A LOGIN7 record as a TDS 7.x client sends it.
inline std::vector<uint8_t> Login7Payload(uint32_t tdsVersion, std::u16string user, std::u16string password,
                                          std::u16string database, uint32_t packetSize = 4096) {
  const std::u16string host = u"testhost", app = u"tests", server = u"127.0.0.1", library = u"raw";
  const std::u16string* names[] = {&host, &user, &password, &app, &server, nullptr, &library, nullptr, &database};
  constexpr size_t kFixed = 94;
  tds::ByteWriter fixed, data;
  fixed.U32(0);  // length, patched below
  fixed.U32(tdsVersion);
  fixed.U32(packetSize);
  fixed.U32(7);      // client program version
  fixed.U32(1234);   // client pid
  fixed.U32(0);      // connection id
  fixed.U8(tds::OptionFlags1::fUseDB | tds::OptionFlags1::fDatabase | tds::OptionFlags1::fSetLang);
  fixed.U8(tds::OptionFlags2::fLanguage | tds::OptionFlags2::fODBC);
  fixed.U8(0);       // type flags
  fixed.U8(0);       // option flags 3
  fixed.U32(0);      // time zone
  fixed.U32(0x409);  // LCID
  for (const std::u16string* name : names) {
    fixed.U16(static_cast<uint16_t>(kFixed + data.Size()));
    fixed.U16(static_cast<uint16_t>(name ? name->size() : 0));
    if (name == &password) {
      // Scrambled as the protocol prescribes: nibbles swapped, then XOR 0xA5.
      for (char16_t c : *name)
        for (int shift : {0, 8}) {
          const uint8_t b = static_cast<uint8_t>(c >> shift);
          data.U8(static_cast<uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5));
        }
    } else if (name) {
      data.Utf16(*name);
    }
  }
  for (int i = 0; i < 6; ++i) fixed.U8(0);  // client id
  for (int i = 0; i < 3; ++i) {  // SSPI, attach file, change password: all empty
    fixed.U16(static_cast<uint16_t>(kFixed + data.Size()));
    fixed.U16(0);
  }
  fixed.U32(0);  // long SSPI length
  std::vector<uint8_t> payload = fixed.Bytes();
  const std::span<const uint8_t> variable = data.View();
  payload.insert(payload.end(), variable.begin(), variable.end());
  const auto length = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(length >> (8 * i));
  return payload;
}

// ALL_HEADERS with just a transaction descriptor, as TDS 7.2+ requests need.
inline void AllHeaders(tds::ByteWriter& out) {
  out.U32(22);
  out.U32(18);
  out.U16(2);
  out.U64(0);
  out.U32(1);
}

// One packet around a payload; a type byte of no known packet type too.
inline std::vector<uint8_t> Packet(uint8_t type, const std::vector<uint8_t>& payload,
                                   uint8_t status = tds::PacketStatus::EOM) {
  std::vector<uint8_t> p{type, status, static_cast<uint8_t>((payload.size() + 8) >> 8),
                         static_cast<uint8_t>(payload.size() + 8), 0, 0, 1, 0};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}
inline std::vector<uint8_t> Packet(tds::PacketType type, const std::vector<uint8_t>& payload,
                                   uint8_t status = tds::PacketStatus::EOM) {
  return Packet(tds::Code(type), payload, status);
}

}  // namespace quillmoor::test
