// A bare TCP connection for sending hand-made (and broken) TDS bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmoor::test {

class RawTdsClient {
 public:
  RawTdsClient(const std::string& host, int port);
  ~RawTdsClient();
  RawTdsClient(const RawTdsClient&) = delete;
  RawTdsClient& operator=(const RawTdsClient&) = delete;

  void Send(const std::vector<uint8_t>& bytes);
  // Payload of the next whole response message; empty when the server closed.
  std::vector<uint8_t> ReadMessage(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same into payload, whose memory a client reading many responses
  // keeps; false when the server closed or the timeout passed first.
  bool ReadMessage(std::vector<uint8_t>& payload, std::chrono::milliseconds timeout);
  // Reads until the server closes; true when it does within the timeout.
  bool ServerCloses(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // PRELOGIN and LOGIN7 (TDS 7.4) asking for packetSize, as a client
  // without TLS (ENCRYPT_NOT_SUP); returns the login response payload.
  std::vector<uint8_t> Login(uint32_t packetSize = 4096);
  void CloseWrite();

 private:
  bool ReadExactly(uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline);
  // Whatever the socket holds, up to the buffer's size, into received_.
  bool Receive(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  // Bytes received and not yet read: a large response arrives in a few
  // receives instead of two a packet.
  std::vector<uint8_t> received_;
  size_t readFrom_ = 0, receivedTo_ = 0;
};

// A PRELOGIN request with the given ENCRYPTION option.
std::vector<uint8_t> PreloginRequest(uint8_t encryption);
// The ENCRYPTION option of a PRELOGIN answer.
int PreloginEncryption(const std::vector<uint8_t>& payload);
// Whether a response carries an ERROR token with this number.
bool HasError(const std::vector<uint8_t>& payload, int32_t number);

}  // namespace quillmoor::test
