// libFuzzer target: a client's byte stream cut into packets and reassembled
// into messages, each message then decoded by the decoder for its type; and
// cutting the input into packets and reassembling it gives it back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "server/tds/BulkLoad.h"
#include "server/tds/Login7.h"
#include "server/tds/Packet.h"
#include "server/tds/Prelogin.h"
#include "server/tds/Requests.h"

using namespace quillmoor::tds;

namespace {

// Every decoder must either decode or say why not.
template <typename Result>
void ExpectReason(const Result& result, const std::string& error) {
  if (!result && error.empty()) __builtin_trap();
}

void DecodeMessage(const Message& message) {
  std::string error;
  switch (message.type) {
    case PacketType::Prelogin:
      ExpectReason(DecodePrelogin(message.payload, &error), error);
      break;
    case PacketType::Login7:
      ExpectReason(DecodeLogin7(message.payload, &error), error);
      break;
    case PacketType::SqlBatch:
      ExpectReason(DecodeSqlBatch(message.payload, TdsVersion::V7_4, &error), error);
      break;
    case PacketType::Rpc:
      ExpectReason(DecodeRpc(message.payload, TdsVersion::V7_4, &error), error);
      break;
    case PacketType::BulkLoad:
      ExpectReason(DecodeBulkLoad(message.payload, TdsVersion::V7_4, &error), error);
      break;
    default:
      break;
  }
}

// Reads packets off the front of the stream the way the server's socket
// loop does: a header, then as many bytes as it claims.
void ReadStream(std::span<const uint8_t> stream, size_t packetSize) {
  MessageAssembler assembler(packetSize, 1u << 20);
  while (!stream.empty()) {
    std::string error;
    const auto header = ParsePacketHeader(stream, packetSize, &error);
    if (!header) {
      if (error.empty()) __builtin_trap();
      return;
    }
    const auto packet = stream.first(std::min<size_t>(header->length, stream.size()));
    stream = stream.subspan(packet.size());
    Message message;
    const auto outcome = assembler.Add(packet, &message, &error);
    if (outcome == MessageAssembler::Outcome::Failed && error.empty()) __builtin_trap();
    if (outcome == MessageAssembler::Outcome::Complete) DecodeMessage(message);
  }
}

// AppendPackets then reassembly must give back the payload.
void RoundTrip(std::span<const uint8_t> payload, size_t packetSize) {
  std::vector<uint8_t> wire;
  AppendPackets(wire, PacketType::SqlBatch, payload, packetSize, true, 1);
  MessageAssembler assembler(packetSize, 1u << 20);
  std::span<const uint8_t> rest(wire);
  Message message;
  std::string error;
  auto outcome = MessageAssembler::Outcome::NeedMore;
  while (!rest.empty()) {
    const auto header = ParsePacketHeader(rest, packetSize, &error);
    if (!header || header->length > rest.size()) __builtin_trap();
    outcome = assembler.Add(rest.first(header->length), &message, &error);
    rest = rest.subspan(header->length);
    if (outcome == MessageAssembler::Outcome::Failed) __builtin_trap();
  }
  if (outcome != MessageAssembler::Outcome::Complete) __builtin_trap();
  if (!std::equal(payload.begin(), payload.end(), message.payload.begin(), message.payload.end())) __builtin_trap();
}

}  // namespace

// The first two bytes choose a packet size in the range a login may
// negotiate; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t packetSize = kMinPacketSize + (size_t{data[0]} << 8 | data[1]) % (kMaxPacketSize - kMinPacketSize + 1);
  const std::span<const uint8_t> stream(data + 2, size - 2);
  ReadStream(stream, packetSize);
  RoundTrip(stream, packetSize);
  return 0;
}
