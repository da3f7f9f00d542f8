// TDS packet framing: the 8-byte header, reassembly of a message from its
// packets, and cutting an outgoing message into packets.
//
// Pure functions over bytes, free of sockets, so that fuzz targets and unit
// tests can drive them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

// No request of this program comes near this; anything bigger is refused
// instead of being buffered.
inline constexpr size_t kDefaultMaxMessageSize = 64u << 20;
// Before a login has been accepted only PRELOGIN and LOGIN7 may come, and
// both are small; a peer nobody has vouched for yet gets no more room.
inline constexpr size_t kMaxLoginMessageSize = 128u << 10;

struct PacketHeader {
  uint8_t type = 0;
  uint8_t status = 0;
  uint16_t length = 0;  // header included
  uint16_t spid = 0;
  uint8_t packetId = 0;
  uint8_t window = 0;
};

// Reads the header at the start of bytes. Fails (nullopt, *error set) when
// fewer than 8 bytes are given, the length is shorter than the header or
// longer than maxPacketSize.
std::optional<PacketHeader> ParsePacketHeader(std::span<const uint8_t> bytes, size_t maxPacketSize,
                                              std::string* error);

struct Message {
  PacketType type = PacketType::SqlBatch;
  std::vector<uint8_t> payload;
};

// Collects packets until one carries end-of-message.
class MessageAssembler {
 public:
  enum class Outcome { NeedMore, Complete, Ignored, Failed };

  explicit MessageAssembler(size_t maxPacketSize = kMaxPacketSize,
                            size_t maxMessageSize = kDefaultMaxMessageSize)
      : maxPacketSize_(maxPacketSize), maxMessageSize_(maxMessageSize) {}

  // packet is one whole packet, header included. Complete fills *message;
  // Ignored means the client abandoned the message (the ignore bit); Failed
  // sets *error and leaves the assembler empty.
  Outcome Add(std::span<const uint8_t> packet, Message* message, std::string* error);
  bool InProgress() const { return inProgress_; }
  void SetMaxMessageSize(size_t size) { maxMessageSize_ = size; }

 private:
  Outcome Fail(const std::string& reason, std::string* error);

  size_t maxPacketSize_;
  size_t maxMessageSize_;
  bool inProgress_ = false;
  Message current_;
};

// Appends the packets of one message to out, every packet at most packetSize
// bytes; the last carries end-of-message unless more follows (streaming).
// Returns the packet id to use next.
uint8_t AppendPackets(std::vector<uint8_t>& out, PacketType type, std::span<const uint8_t> payload,
                      size_t packetSize, bool endOfMessage, uint8_t firstPacketId);

}  // namespace quillmoor::tds
