#include "server/tds/Channel.h"

#include <poll.h>
#include <sys/socket.h>

namespace quillmoor::tds {

bool Channel::ReadExactly(uint8_t* data, size_t size, bool* cleanEnd) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = transport_.Receive(data + done, size - done);
    if (n <= 0) {
      *cleanEnd = n == 0 && done == 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void Channel::SetReceiveTimeout(std::chrono::seconds timeout) {
  timeval value{static_cast<time_t>(timeout.count()), 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

Channel::ReadResult Channel::ReadMessage(Message* message, std::string* error) {
  std::vector<uint8_t> packet(kPacketHeaderSize);
  bool started = false;
  while (true) {
    bool cleanEnd = false;
    packet.resize(kPacketHeaderSize);
    if (!ReadExactly(packet.data(), kPacketHeaderSize, &cleanEnd)) {
      if (cleanEnd && !started && !assembler_.InProgress()) return ReadResult::Closed;
      *error = ReadFailure("the client went away in the middle of a message");
      return ReadResult::Failed;
    }
    started = true;
    const auto header = ParsePacketHeader(packet, kMaxPacketSize, error);
    if (!header) return ReadResult::Failed;
    packet.resize(header->length);
    if (!ReadExactly(packet.data() + kPacketHeaderSize, header->length - kPacketHeaderSize, &cleanEnd)) {
      *error = ReadFailure("the client went away in the middle of a packet");
      return ReadResult::Failed;
    }
    switch (assembler_.Add(packet, message, error)) {
      case MessageAssembler::Outcome::Complete:
        return ReadResult::Message;
      case MessageAssembler::Outcome::Failed:
        return ReadResult::Failed;
      case MessageAssembler::Outcome::Ignored:
        *error = "the client abandoned its message";
        return ReadResult::Abandoned;
      case MessageAssembler::Outcome::NeedMore:
        break;
    }
  }
}

std::string Channel::ReadFailure(const char* peerGone) const {
  if (transport_.TimedOut()) return "the client sent nothing for too long";
  if (!transport_.TlsError().empty()) return "TLS: " + transport_.TlsError();
  return peerGone;
}

Channel::Attention Channel::PollAttention() {
  uint8_t header[kPacketHeaderSize];
  size_t n = 0;
  switch (transport_.Peek(header, sizeof header, &n)) {
    case Transport::Peeked::Gone:
      return Attention::PeerGone;
    case Transport::Peeked::Nothing:
      return Attention::None;
    case Transport::Peeked::Data:
      break;
  }
  if (header[0] != static_cast<uint8_t>(PacketType::Attention)) return Attention::None;
  // The attention packet is a bare header; wait briefly for all of it.
  pollfd p{fd_, POLLIN, 0};
  if (n < kPacketHeaderSize && poll(&p, 1, 1000) <= 0) return Attention::None;
  Message message;
  std::string error;
  return ReadMessage(&message, &error) == ReadResult::Message && message.type == PacketType::Attention
             ? Attention::Received
             : Attention::PeerGone;
}

bool Channel::Send(PacketType type, std::span<const uint8_t> payload, bool endOfMessage) {
  if (broken_) return false;
  std::vector<uint8_t>& packets = outgoing_;
  packets.clear();
  nextPacketId_ = AppendPackets(packets, type, payload, packetSize_, endOfMessage, nextPacketId_);
  if (endOfMessage) nextPacketId_ = 1;
  if (!transport_.Send(packets)) broken_ = true;
  return !broken_;
}

bool Channel::StartTls(const TlsContext& context, std::string* error) {
  auto session = TlsSession::Accept(context, error);
  if (!session) return false;
  // A TLS 1.2 handshake takes the client two flights; a few more rounds than
  // that mean something else is going on.
  constexpr int kMaxRounds = 4;
  std::vector<uint8_t> answer;
  for (int round = 0; round < kMaxRounds; ++round) {
    Message message;
    const ReadResult result = ReadMessage(&message, error);
    if (result == ReadResult::Closed) *error = "the client left during the TLS handshake";
    if (result != ReadResult::Message) return false;
    if (message.type != PacketType::Prelogin) {
      *error = "expected the TLS handshake in PRELOGIN packets, got packet type " +
               std::to_string(static_cast<int>(message.type));
      return false;
    }
    answer.clear();
    const TlsSession::Progress progress = session->Handshake(message.payload, answer, error);
    // An alert after a failure still goes out, so that the client hears why.
    if (!answer.empty() && !Send(PacketType::Prelogin, answer, true) && progress != TlsSession::Progress::Failed) {
      *error = "the client cannot be written to during the TLS handshake";
      return false;
    }
    if (progress == TlsSession::Progress::Failed) return false;
    if (progress == TlsSession::Progress::Done) {
      transport_.UseTls(std::move(session));
      return true;
    }
  }
  *error = "the TLS handshake did not finish in " + std::to_string(kMaxRounds) + " rounds";
  return false;
}

void ResponseStream::SendWholePackets() {
  const size_t room = channel_.PacketSize() - kPacketHeaderSize;
  const size_t size = tokens_.Size();
  const size_t whole = size / room * room;
  // Keep at least one byte back so that the final packet is never empty.
  const size_t sendNow = whole == size ? whole - room : whole;
  if (sendNow == 0) return;
  channel_.Send(PacketType::TabularResult, tokens_.View().first(sendNow), false);
  tokens_.DropFront(sendNow);
}

void ResponseStream::Finish() {
  channel_.Send(PacketType::TabularResult, tokens_.View(), true);
  tokens_.Clear();
}

}  // namespace quillmoor::tds
