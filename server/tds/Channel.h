// The TDS packet layer over one connected socket: whole messages in, a
// stream of packets out at the negotiated packet size.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/tds/ByteWriter.h"
#include "server/tds/Packet.h"
#include "server/tds/TlsContext.h"
#include "server/tds/Transport.h"

namespace quillmoor::tds {

class Channel {
 public:
  // Abandoned: the client gave up the message it was sending (the ignore
  // bit) and waits for an answer to it all the same.
  enum class ReadResult { Message, Abandoned, Closed, Failed };
  enum class Attention { None, Received, PeerGone };

  explicit Channel(int fd) : fd_(fd), transport_(fd) {}

  // Blocks until a whole message is in, the client abandons one (Abandoned,
  // *error set), the peer closes (Closed) or the bytes are not TDS (Failed,
  // *error set).
  ReadResult ReadMessage(Message* message, std::string* error);

  // Without blocking: whether an ATTENTION packet is waiting (it is taken).
  Attention PollAttention();

  void SetPacketSize(size_t size) { packetSize_ = size; }
  void SetMaxMessageSize(size_t size) { assembler_.SetMaxMessageSize(size); }
  // Reads fail once the peer has sent nothing for this long; zero: wait forever.
  void SetReceiveTimeout(std::chrono::seconds timeout);
  size_t PacketSize() const { return packetSize_; }

  // Sends payload as the next part of a response; whole packets only until
  // endOfMessage. Returns false once the peer cannot be written to.
  bool Send(PacketType type, std::span<const uint8_t> payload, bool endOfMessage);
  bool Broken() const { return broken_; }

  // The TLS handshake, carried in PRELOGIN packets both ways as MS-TDS has
  // it; once it succeeds every byte travels as TLS records straight over the
  // socket. False (*error set) when the client gives up or the handshake fails.
  bool StartTls(const TlsContext& context, std::string* error);
  // Plain bytes again, for a client that wanted only its login encrypted.
  void StopTls() { transport_.UseTls(nullptr); }

 private:
  bool ReadExactly(uint8_t* data, size_t size, bool* cleanEnd);

  // Why a read failed: the timeout, TLS, or the peer's going.
  std::string ReadFailure(const char* peerGone) const;

  int fd_;
  Transport transport_;
  size_t packetSize_ = kDefaultPacketSize;
  MessageAssembler assembler_;
  std::vector<uint8_t> outgoing_;  // the packets of one Send, its room reused
  uint8_t nextPacketId_ = 1;
  bool broken_ = false;
};

// Collects response tokens and hands whole packets to the channel once
// kPacketsPerSend of them have filled, so a long row set streams instead of
// piling up, at one system call per batch of packets rather than per packet.
class ResponseStream {
 public:
  static constexpr size_t kPacketsPerSend = 16;

  ResponseStream(Channel& channel, ByteWriter& tokens) : channel_(channel), tokens_(tokens) {}
  // Sends every full packet's worth of tokens written so far once there are
  // more than kPacketsPerSend of them. Inline: it follows every token, and
  // most find too few.
  void Flush() {
    if (tokens_.Size() > kPacketsPerSend * (channel_.PacketSize() - kPacketHeaderSize)) SendWholePackets();
  }
  // Sends the rest as the end of the message.
  void Finish();

 private:
  void SendWholePackets();

  Channel& channel_;
  ByteWriter& tokens_;
};

}  // namespace quillmoor::tds
