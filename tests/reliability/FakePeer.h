// Something on a loopback port that is not a TDS server: a listener that
// answers every connection with fixed bytes (or nothing), for testing how a
// client copes with the wrong peer.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace quillmoor::reliability {

class FakePeer {
 public:
  // Sends reply to each connection (nothing when empty), then closes it or
  // keeps it open until the client goes.
  enum class After { Close, KeepOpen };
  FakePeer(std::string reply, After after);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  int Port() const { return port_; }

 private:
  void Serve();

  std::string reply_;
  After after_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A loopback port bound but not listening, so that connecting to it is
// refused, held until the object goes.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace quillmoor::reliability
