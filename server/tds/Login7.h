// LOGIN7: who the client says it is, which database it wants, its packet
// size and TDS version. The password is skipped, never decoded or kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillmoor::tds {

struct Login7Request {
  uint32_t tdsVersion = 0;  // as the client sent it
  uint32_t packetSize = 0;  // 0: the server's default
  std::u16string hostName;
  std::u16string userName;
  std::u16string appName;
  std::u16string serverName;
  std::u16string libraryName;
  std::u16string language;
  std::u16string database;
};

// Fails (nullopt, *error set) when the fixed part is short, its length field
// disagrees with the message, or a name points outside the record.
std::optional<Login7Request> DecodeLogin7(std::span<const uint8_t> payload, std::string* error);

}  // namespace quillmoor::tds
