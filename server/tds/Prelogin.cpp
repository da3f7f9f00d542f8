#include "server/tds/Prelogin.h"

#include "server/tds/ByteReader.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/Protocol.h"

namespace quillmoor::tds {

namespace {

enum Option : uint8_t { kVersion = 0, kEncryption = 1, kInstance = 2, kThreadId = 3, kMars = 4, kTerminator = 0xFF };

}  // namespace

std::optional<PreloginRequest> DecodePrelogin(std::span<const uint8_t> payload, std::string* error) {
  try {
    ByteReader options(payload);
    PreloginRequest request;
    while (true) {
      const uint8_t option = options.U8();
      if (option == kTerminator) break;
      const uint16_t offset = options.U16BE();
      const uint16_t length = options.U16BE();
      if (size_t{offset} + length > payload.size()) throw DecodeError("PRELOGIN option lies outside the message");
      ByteReader value(payload.subspan(offset, length));
      switch (option) {
        case kVersion:
          request.hasVersion = length >= 6;
          break;
        case kEncryption:
          if (length >= 1) {
            const uint8_t e = value.U8();
            if (e > 3) throw DecodeError("PRELOGIN encryption value " + std::to_string(e) + " is unknown");
            request.encryption = static_cast<Encryption>(e);
          }
          break;
        case kMars:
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
    case Encryption::Off:
      return Encryption::Off;
    case Encryption::On:
    case Encryption::Required:
      return Encryption::On;
    case Encryption::NotSupported:
      break;
  }
  return Encryption::NotSupported;
}

std::vector<uint8_t> EncodePreloginResponse(Encryption answer) {
  struct Entry {
    uint8_t option;
    std::vector<uint8_t> value;
  };
  const Entry entries[] = {
      // The version, then a sub-build number of 0.
      {kVersion, {kServerVersion[0], kServerVersion[1], kServerVersion[2], kServerVersion[3], 0, 0}},
      {kEncryption, {static_cast<uint8_t>(answer)}},
      {kInstance, {0}},
      {kThreadId, {}},
      {kMars, {0}},
  };
  ByteWriter out;
  uint16_t offset = static_cast<uint16_t>(std::size(entries) * 5 + 1);
  for (const Entry& e : entries) {
    out.U8(e.option);
    out.U16BE(offset);
    out.U16BE(static_cast<uint16_t>(e.value.size()));
    offset = static_cast<uint16_t>(offset + e.value.size());
  }
  out.U8(kTerminator);
  for (const Entry& e : entries) out.Raw(e.value.data(), e.value.size());
  return std::move(out.Bytes());
}

}  // namespace quillmoor::tds
