#include "tests/server/RawTdsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/server/TdsBuilders.h"

namespace quillmoor::test {

RawTdsClient::RawTdsClient(const std::string& host, int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to the server");
}

RawTdsClient::~RawTdsClient() { close(fd_); }

void RawTdsClient::Send(const std::vector<uint8_t>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close before everything is sent
    done += static_cast<size_t>(n);
  }
}

void RawTdsClient::CloseWrite() { shutdown(fd_, SHUT_WR); }

namespace {
constexpr size_t kReceiveBufferSize = 256 * 1024;
}

bool RawTdsClient::Receive(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd p{fd_, POLLIN, 0};
  if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  if (received_.empty()) received_.resize(kReceiveBufferSize);
  const ssize_t n = recv(fd_, received_.data(), received_.size(), 0);
  readFrom_ = 0;
  receivedTo_ = n > 0 ? static_cast<size_t>(n) : 0;
  return n > 0;
}

bool RawTdsClient::ReadExactly(uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline) {
  for (size_t done = 0; done < size;) {
    if (readFrom_ == receivedTo_ && !Receive(deadline)) return false;
    const size_t n = std::min(size - done, receivedTo_ - readFrom_);
    std::memcpy(data + done, received_.data() + readFrom_, n);
    readFrom_ += n;
    done += n;
  }
  return true;
}

std::vector<uint8_t> RawTdsClient::ReadMessage(std::chrono::milliseconds timeout) {
  std::vector<uint8_t> payload;
  if (!ReadMessage(payload, timeout)) payload.clear();
  return payload;
}

bool RawTdsClient::ReadMessage(std::vector<uint8_t>& payload, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  payload.clear();
  while (true) {
    uint8_t header[8];
    if (!ReadExactly(header, 8, deadline)) return false;
    const size_t length = header[2] << 8 | header[3];
    if (length < 8) return false;
    const size_t start = payload.size();
    payload.resize(start + length - 8);
    if (!ReadExactly(payload.data() + start, length - 8, deadline)) return false;
    if (header[1] & 1) return true;
  }
}

bool RawTdsClient::ServerCloses(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

// VERSION at 11 (six bytes), ENCRYPTION at 17 (one), TERMINATOR, then the values.
std::vector<uint8_t> PreloginRequest(uint8_t encryption) {
  using tds::Code;
  using tds::PreloginOption;
  return {Code(PreloginOption::VERSION), 0x00, 0x0B, 0x00, 0x06, Code(PreloginOption::ENCRYPTION), 0x00, 0x11, 0x00, 0x01,
          Code(PreloginOption::TERMINATOR), 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, encryption};
}

int PreloginEncryption(const std::vector<uint8_t>& payload) {
  for (size_t i = 0; i + 5 <= payload.size() && payload[i] != tds::Code(tds::PreloginOption::TERMINATOR); i += 5) {
    if (payload[i] != tds::Code(tds::PreloginOption::ENCRYPTION)) continue;
    const size_t offset = payload[i + 1] << 8 | payload[i + 2];
    return offset < payload.size() ? payload[offset] : -1;
  }
  return -1;
}

bool HasError(const std::vector<uint8_t>& payload, int32_t number) {
  // Looks for the ERROR token's fixed start; enough for the short answers here.
  for (size_t i = 0; i + 7 <= payload.size(); ++i)
    if (payload[i] == tds::Code(tds::TokenType::ERROR) &&
        static_cast<int32_t>(payload[i + 3] | payload[i + 4] << 8 | payload[i + 5] << 16 | payload[i + 6] << 24) ==
            number)
      return true;
  return false;
}

std::vector<uint8_t> RawTdsClient::Login(uint32_t packetSize) {
  Send(Packet(tds::PacketType::Prelogin, PreloginRequest(tds::Code(tds::Encryption::ENCRYPT_NOT_SUP))));
  const auto answer = ReadMessage();
  if (answer.empty()) return {};
  Send(Packet(tds::PacketType::Login7, Login7Payload(tds::Code(tds::TdsVersion::V7_4), u"raw", u"", u"master", packetSize)));
  return ReadMessage();
}

}  // namespace quillmoor::test
