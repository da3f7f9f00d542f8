#include <gtest/gtest.h>

#include <numeric>

#include "server/tds/Packet.h"
#include "tests/server/TdsBuilders.h"

using namespace quillmoor::tds;
using quillmoor::test::Packet;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t start = 0) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

}  // namespace

TEST(MessageAssembler, JoinsPacketsUntilEndOfMessage) {
  MessageAssembler assembler;
  Message message;
  std::string error;
  EXPECT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(100, 0), PacketStatus::Normal), &message, &error),
            MessageAssembler::Outcome::NeedMore);
  EXPECT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(100, 100), PacketStatus::Normal), &message, &error),
            MessageAssembler::Outcome::NeedMore);
  ASSERT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(56, 200), PacketStatus::EOM), &message, &error),
            MessageAssembler::Outcome::Complete);
  EXPECT_EQ(message.type, PacketType::SqlBatch);
  EXPECT_EQ(message.payload, Bytes(256, 0));
  EXPECT_FALSE(assembler.InProgress());
}

TEST(MessageAssembler, DropsAMessageTheClientAbandons) {
  MessageAssembler assembler;
  Message message;
  std::string error;
  assembler.Add(Packet(PacketType::SqlBatch, Bytes(10), PacketStatus::Normal), &message, &error);
  EXPECT_EQ(assembler.Add(Packet(PacketType::SqlBatch, {}, PacketStatus::EOM | PacketStatus::IGNORE), &message, &error),
            MessageAssembler::Outcome::Ignored);
  ASSERT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(3), PacketStatus::EOM), &message, &error),
            MessageAssembler::Outcome::Complete);
  EXPECT_EQ(message.payload.size(), 3u);
}

TEST(MessageAssembler, RejectsBrokenFraming) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> packets;
  };
  auto lengthSays = [](uint16_t length) {
    auto p = Packet(PacketType::SqlBatch, Bytes(20));
    p[2] = static_cast<uint8_t>(length >> 8);
    p[3] = static_cast<uint8_t>(length);
    return p;
  };
  const Case cases[] = {
      {"shorter than a header", {{1, 1, 0, 8}}},
      {"length below the header size", {lengthSays(4)}},
      {"length beyond the bytes", {lengthSays(40)}},
      {"length beyond the packet size limit", {lengthSays(40000)}},
      {"unknown packet type", {Packet(0x55, Bytes(4))}},
      {"server-only packet type", {Packet(PacketType::TabularResult, Bytes(4))}},
      {"type changes mid-message",
       {Packet(PacketType::SqlBatch, Bytes(4), PacketStatus::Normal), Packet(PacketType::Rpc, Bytes(4), PacketStatus::EOM)}},
  };
  for (const Case& c : cases) {
    MessageAssembler assembler;
    Message message;
    std::string error;
    MessageAssembler::Outcome last = MessageAssembler::Outcome::NeedMore;
    for (const auto& p : c.packets) last = assembler.Add(p, &message, &error);
    EXPECT_EQ(last, MessageAssembler::Outcome::Failed) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(MessageAssembler, RefusesAMessageBeyondItsCap) {
  MessageAssembler assembler(kMaxPacketSize, 1000);
  Message message;
  std::string error;
  EXPECT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(600), PacketStatus::Normal), &message, &error),
            MessageAssembler::Outcome::NeedMore);
  EXPECT_EQ(assembler.Add(Packet(PacketType::SqlBatch, Bytes(600), PacketStatus::EOM), &message, &error),
            MessageAssembler::Outcome::Failed);
}

TEST(AppendPackets, CutsAtThePacketSizeAndReassemblesExactly) {
  const auto payload = Bytes(10000);
  std::vector<uint8_t> wire;
  EXPECT_EQ(AppendPackets(wire, PacketType::TabularResult, payload, 4096, true, 1), 4);
  std::vector<size_t> lengths;
  std::vector<uint8_t> joined;
  for (size_t offset = 0; offset < wire.size();) {
    const size_t length = wire[offset + 2] << 8 | wire[offset + 3];
    lengths.push_back(length);
    EXPECT_EQ(wire[offset + 1], offset + length == wire.size() ? 0x01 : 0x00);  // EOM on the last
    EXPECT_EQ(wire[offset + 6], lengths.size());
    joined.insert(joined.end(), wire.begin() + offset + 8, wire.begin() + offset + length);
    offset += length;
  }
  EXPECT_EQ(lengths, (std::vector<size_t>{4096, 4096, 1832}));
  EXPECT_EQ(joined, payload);
}
