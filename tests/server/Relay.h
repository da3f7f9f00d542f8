// A loopback relay between one client and a server that keeps a copy of
// every byte it passes, so that a test can see what travelled on the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::test {

class Relay {
 public:
  // Listens on a free loopback port; each client that connects is joined to
  // serverHost:serverPort, one at a time, until the relay goes.
  Relay(const std::string& serverHost, int serverPort);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int Port() const { return port_; }
  // Every byte passed so far, both directions one after the other as they came.
  std::vector<uint8_t> Captured();

 private:
  void Run();
  void Pump(int client);

  std::string serverHost_;
  int serverPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex capturedMutex_;
  std::vector<uint8_t> captured_;
  std::thread thread_;
};

// Whether needle occurs in haystack.
bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle);
// The UTF-16LE bytes of text, as TDS carries it.
std::vector<uint8_t> Utf16Bytes(const std::u16string& text);

}  // namespace quillmoor::test
