#include "server/tds/Packet.h"

#include <algorithm>

namespace quillmoor::tds {

namespace {

bool KnownClientType(uint8_t type) {
  switch (static_cast<PacketType>(type)) {
    case PacketType::SqlBatch:
    case PacketType::Rpc:
    case PacketType::Attention:
    case PacketType::BulkLoad:
    case PacketType::TransactionManager:
    case PacketType::Login7:
    case PacketType::Sspi:
    case PacketType::Prelogin:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<PacketHeader> ParsePacketHeader(std::span<const uint8_t> bytes, size_t maxPacketSize,
                                              std::string* error) {
  if (bytes.size() < kPacketHeaderSize) {
    *error = "packet shorter than its header";
    return std::nullopt;
  }
  PacketHeader header;
  header.type = bytes[0];
  header.status = bytes[1];
  header.length = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
  header.spid = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  header.packetId = bytes[6];
  header.window = bytes[7];
  if (header.length < kPacketHeaderSize) {
    *error = "packet length " + std::to_string(header.length) + " is shorter than its header";
    return std::nullopt;
  }
  if (header.length > maxPacketSize) {
    *error = "packet length " + std::to_string(header.length) + " exceeds the packet size " +
             std::to_string(maxPacketSize);
    return std::nullopt;
  }
  return header;
}

MessageAssembler::Outcome MessageAssembler::Fail(const std::string& reason, std::string* error) {
  *error = reason;
  inProgress_ = false;
  current_ = Message{};
  return Outcome::Failed;
}

MessageAssembler::Outcome MessageAssembler::Add(std::span<const uint8_t> packet, Message* message,
                                                std::string* error) {
  std::string headerError;
  const auto header = ParsePacketHeader(packet, maxPacketSize_, &headerError);
  if (!header) return Fail(headerError, error);
  if (header->length != packet.size()) return Fail("packet length does not match the bytes received", error);
  if (!KnownClientType(header->type)) return Fail("unknown packet type " + std::to_string(header->type), error);
  // An attention stands alone: it may arrive while nothing else is being sent.
  if (header->type == Code(PacketType::Attention)) {
    inProgress_ = false;
    *message = Message{PacketType::Attention, {}};
    current_ = Message{};
    return Outcome::Complete;
  }
  if (!inProgress_) {
    current_ = Message{static_cast<PacketType>(header->type), {}};
    inProgress_ = true;
  } else if (header->type != Code(current_.type)) {
    return Fail("packet type changed in the middle of a message", error);
  }
  const auto body = packet.subspan(kPacketHeaderSize);
  if (current_.payload.size() + body.size() > maxMessageSize_)
    return Fail("message larger than " + std::to_string(maxMessageSize_) + " bytes", error);
  current_.payload.insert(current_.payload.end(), body.begin(), body.end());
  if (!(header->status & PacketStatus::EOM)) return Outcome::NeedMore;
  inProgress_ = false;
  if (header->status & PacketStatus::IGNORE) {
    current_ = Message{};
    return Outcome::Ignored;
  }
  *message = std::move(current_);
  current_ = Message{};
  return Outcome::Complete;
}

uint8_t AppendPackets(std::vector<uint8_t>& out, PacketType type, std::span<const uint8_t> payload,
                      size_t packetSize, bool endOfMessage, uint8_t firstPacketId) {
  const size_t room = std::clamp(packetSize, kMinPacketSize, kMaxPacketSize) - kPacketHeaderSize;
  uint8_t packetId = firstPacketId;
  size_t offset = 0;
  do {
    const size_t chunk = std::min(room, payload.size() - offset);
    const bool last = offset + chunk == payload.size();
    const size_t length = chunk + kPacketHeaderSize;
    out.push_back(Code(type));
    out.push_back(last && endOfMessage ? PacketStatus::EOM : PacketStatus::Normal);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(0);  // SPID, high byte
    out.push_back(0);
    out.push_back(packetId++);
    out.push_back(0);
    out.insert(out.end(), payload.begin() + static_cast<ptrdiff_t>(offset),
               payload.begin() + static_cast<ptrdiff_t>(offset + chunk));
    offset += chunk;
  } while (offset < payload.size());
  return packetId;
}

}  // namespace quillmoor::tds
