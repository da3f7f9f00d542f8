#include "server/tds/Prelogin.h"

#include "server/tds/ByteReader.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/Protocol.h"

namespace quillmoor::tds {

namespace {

// An option's entry: its token, then the offset and length of its value.
constexpr size_t kOptionEntrySize = 1 + 2 + 2;
// VERSION: UL_VERSION, then US_SUBBUILD.
constexpr size_t kVersionLength = 4 + 2;

}  // namespace

std::optional<PreloginRequest> DecodePrelogin(std::span<const uint8_t> payload, std::string* error) {
  try {
    ByteReader options(payload);
    PreloginRequest request;
    while (true) {
      const auto option = static_cast<PreloginOption>(options.U8());
      if (option == PreloginOption::TERMINATOR) break;
      const uint16_t offset = options.U16BE();
      const uint16_t length = options.U16BE();
      if (size_t{offset} + length > payload.size()) throw DecodeError("PRELOGIN option lies outside the message");
      ByteReader value(payload.subspan(offset, length));
      switch (option) {
        case PreloginOption::VERSION:
          request.hasVersion = length >= kVersionLength;
          break;
        case PreloginOption::ENCRYPTION:
          if (length >= 1) {
            const uint8_t e = value.U8();
            if (e > Code(Encryption::ENCRYPT_REQ)) throw DecodeError("PRELOGIN encryption value " + std::to_string(e) + " is unknown");
            request.encryption = static_cast<Encryption>(e);
          }
          break;
        case PreloginOption::MARS:
          request.mars = length >= 1 && value.U8() != 0;
          break;
        default:
          break;  // instance, thread id, trace id, federated auth: nothing to check
      }
    }
    return request;
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

Encryption AnswerEncryption(Encryption clientWish) {
  switch (clientWish) {
    case Encryption::ENCRYPT_OFF:
      return Encryption::ENCRYPT_OFF;
    case Encryption::ENCRYPT_ON:
    case Encryption::ENCRYPT_REQ:
      return Encryption::ENCRYPT_ON;
    default:
      break;
  }
  return Encryption::ENCRYPT_NOT_SUP;
}

std::vector<uint8_t> EncodePreloginResponse(Encryption answer) {
  struct Entry {
    PreloginOption option;
    std::vector<uint8_t> value;
  };
  const Entry entries[] = {
      // The version, then a sub-build number of 0.
      {PreloginOption::VERSION, {kServerVersion[0], kServerVersion[1], kServerVersion[2], kServerVersion[3], 0, 0}},
      {PreloginOption::ENCRYPTION, {Code(answer)}},
      {PreloginOption::INSTOPT, {0}},  // no instance name
      {PreloginOption::THREADID, {}},
      {PreloginOption::MARS, {0}},  // off
  };
  ByteWriter out;
  uint16_t offset = static_cast<uint16_t>(std::size(entries) * kOptionEntrySize + 1 /* TERMINATOR */);
  for (const Entry& e : entries) {
    out.U8(Code(e.option));
    out.U16BE(offset);
    out.U16BE(static_cast<uint16_t>(e.value.size()));
    offset = static_cast<uint16_t>(offset + e.value.size());
  }
  out.U8(Code(PreloginOption::TERMINATOR));
  for (const Entry& e : entries) out.Raw(e.value.data(), e.value.size());
  return out.Bytes();
}

}  // namespace quillmoor::tds
