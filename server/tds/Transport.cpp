#include "server/tds/Transport.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace quillmoor::tds {

Transport::Transport(int fd) : fd_(fd) {}

Transport::~Transport() = default;

void Transport::UseTls(std::unique_ptr<TlsSession> session) {
  tls_ = std::move(session);
  plain_.clear();
  plainStart_ = 0;
}

ssize_t Transport::ReceiveRaw(uint8_t* data, size_t size, int flags) {
  while (true) {
    const ssize_t n = recv(fd_, data, size, flags);
    if (n < 0 && errno == EINTR) continue;
    timedOut_ = n < 0 && (flags & MSG_DONTWAIT) == 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return n;
  }
}

ssize_t Transport::ReceiveBuffered(uint8_t* data, size_t size, int flags) {
  if (receivedStart_ == receivedEnd_) {
    // Nothing kept: a large read goes straight into the caller's room.
    if (size >= kReceiveRoom) return ReceiveRaw(data, size, flags);
    const ssize_t n = ReceiveRaw(received_.get(), kReceiveRoom, flags);
    if (n <= 0) return n;
    receivedStart_ = 0;
    receivedEnd_ = static_cast<size_t>(n);
  }
  const size_t n = std::min(size, receivedEnd_ - receivedStart_);
  std::copy_n(received_.get() + receivedStart_, n, data);
  receivedStart_ += n;
  return static_cast<ssize_t>(n);
}

size_t Transport::TakePlain(uint8_t* data, size_t size) {
  const size_t n = std::min(size, plain_.size() - plainStart_);
  std::copy_n(plain_.begin() + static_cast<ptrdiff_t>(plainStart_), n, data);
  plainStart_ += n;
  if (plainStart_ == plain_.size()) {
    plain_.clear();
    plainStart_ = 0;
  }
  return n;
}

ssize_t Transport::FillPlain(bool wait) {
  uint8_t records[16384];
  while (plain_.size() == plainStart_) {
    const ssize_t n = ReceiveBuffered(records, sizeof records, wait ? 0 : MSG_DONTWAIT);
    if (n <= 0) return n;
    std::string error;
    switch (tls_->Decrypt(std::span(records, static_cast<size_t>(n)), plain_, &error)) {
      case TlsSession::ReadOutcome::Data:
      case TlsSession::ReadOutcome::NeedMore:
        break;
      case TlsSession::ReadOutcome::Closed:
        return 0;
      case TlsSession::ReadOutcome::Failed:
        tlsError_ = error;
        errno = EPROTO;
        return -1;
    }
  }
  return static_cast<ssize_t>(plain_.size() - plainStart_);
}

ssize_t Transport::Receive(uint8_t* data, size_t size) {
  if (!tls_) return ReceiveBuffered(data, size, 0);
  const ssize_t n = FillPlain(true);
  return n <= 0 ? n : static_cast<ssize_t>(TakePlain(data, size));
}

Transport::Peeked Transport::Peek(uint8_t* data, size_t size, size_t* count) {
  *count = 0;
  ssize_t n = 0;
  if (!tls_ && receivedStart_ < receivedEnd_) {
    *count = std::min(size, receivedEnd_ - receivedStart_);
    std::copy_n(received_.get() + receivedStart_, *count, data);
    return Peeked::Data;
  }
  if (!tls_) {
    n = ReceiveRaw(data, size, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) *count = static_cast<size_t>(n);
  } else {
    n = FillPlain(false);
    if (n > 0) {
      *count = std::min(size, static_cast<size_t>(n));
      std::copy_n(plain_.begin() + static_cast<ptrdiff_t>(plainStart_), *count, data);
    }
  }
  if (n > 0) return Peeked::Data;
  if (n == 0) return Peeked::Gone;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Peeked::Nothing : Peeked::Gone;
}

bool Transport::Send(std::span<const uint8_t> bytes) {
  if (tls_) {
    records_.clear();
    if (!tls_->Encrypt(bytes, records_, &tlsError_)) return false;
    bytes = records_;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace quillmoor::tds
