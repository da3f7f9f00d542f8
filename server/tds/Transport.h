// The byte stream beneath the packet layer: the socket as it is, or TLS
// records over it once a handshake has succeeded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "server/tds/TlsSession.h"

namespace quillmoor::tds {

class Transport {
 public:
  explicit Transport(int fd);
  ~Transport();

  // Blocks until at least one byte is in: the count, 0 at the peer's clean
  // end, -1 on failure (TimedOut() tells whether the receive timeout struck).
  ssize_t Receive(uint8_t* data, size_t size);
  enum class Peeked { Data, Nothing, Gone };
  // Without blocking: copies up to size bytes that have arrived into data,
  // leaving them to be read, and sets *count.
  Peeked Peek(uint8_t* data, size_t size, size_t* count);
  // Sends every byte; false once the peer cannot be written to.
  bool Send(std::span<const uint8_t> bytes);
  bool TimedOut() const { return timedOut_; }
  // Why the last TLS record could not be read or written; empty when none failed.
  const std::string& TlsError() const { return tlsError_; }

  // From now on bytes travel as TLS records of this session; nullptr: plain
  // again (after a login that only the client wanted encrypted).
  void UseTls(std::unique_ptr<TlsSession> session);

 private:
  ssize_t ReceiveRaw(uint8_t* data, size_t size, int flags);
  // The socket's bytes through received_: what one recv brought beyond what
  // was asked for is kept for the next call, so that a packet's header and
  // body (and a whole small request) cost one system call instead of two.
  ssize_t ReceiveBuffered(uint8_t* data, size_t size, int flags);
  // Decrypts what the socket holds into plain_, blocking for it when wait.
  // The same results as Receive: >0 when plain text is there.
  ssize_t FillPlain(bool wait);
  size_t TakePlain(uint8_t* data, size_t size);

  int fd_;
  bool timedOut_ = false;
  std::string tlsError_;
  std::unique_ptr<TlsSession> tls_;
  std::vector<uint8_t> plain_;  // decrypted, not yet read
  size_t plainStart_ = 0;
  std::vector<uint8_t> records_;  // room for one Send's records, reused
  static constexpr size_t kReceiveRoom = 16384;
  std::unique_ptr<uint8_t[]> received_ = std::make_unique<uint8_t[]>(kReceiveRoom);  // received, not yet read
  size_t receivedStart_ = 0;
  size_t receivedEnd_ = 0;
};

}  // namespace quillmoor::tds
