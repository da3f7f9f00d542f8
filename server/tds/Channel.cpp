#include "server/tds/Channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace quillmoor::tds {

bool Channel::ReadExactly(uint8_t* data, size_t size, bool* cleanEnd) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = recv(fd_, data + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *cleanEnd = n == 0 && done == 0;
      timedOut_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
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
      *error = timedOut_ ? "the client sent nothing for too long" : "the client went away in the middle of a message";
      return ReadResult::Failed;
    }
    started = true;
    const auto header = ParsePacketHeader(packet, kMaxPacketSize, error);
    if (!header) return ReadResult::Failed;
    packet.resize(header->length);
    if (!ReadExactly(packet.data() + kPacketHeaderSize, header->length - kPacketHeaderSize, &cleanEnd)) {
      *error = "the client went away in the middle of a packet";
      return ReadResult::Failed;
    }
    switch (assembler_.Add(packet, message, error)) {
      case MessageAssembler::Outcome::Complete:
        return ReadResult::Message;
      case MessageAssembler::Outcome::Failed:
        return ReadResult::Failed;
      case MessageAssembler::Outcome::NeedMore:
      case MessageAssembler::Outcome::Ignored:
        break;
    }
  }
}

Channel::Attention Channel::PollAttention() {
  uint8_t header[kPacketHeaderSize];
  const ssize_t n = recv(fd_, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return Attention::PeerGone;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Attention::None : Attention::PeerGone;
  if (header[0] != static_cast<uint8_t>(PacketType::Attention)) return Attention::None;
  // The attention packet is a bare header; wait briefly for all of it.
  pollfd p{fd_, POLLIN, 0};
  if (n < static_cast<ssize_t>(kPacketHeaderSize) && poll(&p, 1, 1000) <= 0) return Attention::None;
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
  for (size_t done = 0; done < packets.size();) {
    const ssize_t n = send(fd_, packets.data() + done, packets.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void ResponseStream::Flush() {
  const size_t room = channel_.PacketSize() - kPacketHeaderSize;
  if (tokens_.size() <= kPacketsPerSend * room) return;
  const size_t whole = tokens_.size() / room * room;
  // Keep at least one byte back so that the final packet is never empty.
  const size_t sendNow = whole == tokens_.size() ? whole - room : whole;
  if (sendNow == 0) return;
  channel_.Send(PacketType::TabularResult, std::span(tokens_).first(sendNow), false);
  tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<ptrdiff_t>(sendNow));
}

void ResponseStream::Finish() {
  channel_.Send(PacketType::TabularResult, tokens_, true);
  tokens_.clear();
}

}  // namespace quillmoor::tds
