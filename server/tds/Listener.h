// The listening socket on a loopback address and one thread per client.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <pthread.h>

#include <functional>
#include <thread>

#include "server/common/SessionSource.h"
#include "server/tds/TlsContext.h"

namespace quillmoor::tds {

class ClientConnection;

class Listener {
 public:
  // Binds host:port (port 0: a free one). Throws std::runtime_error with a
  // one-line reason: a host that is not loopback, a port in use, ...
  Listener(const std::string& host, uint16_t port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // "127.0.0.1:54321": the address actually bound.
  const std::string& BoundAddress() const { return boundAddress_; }

  // Accepts clients until Stop(), then lets running requests finish for a
  // few seconds, closes every connection and returns. Clients that ask for encryption get
  // tls's certificate. False when a connection's thread is still inside a
  // call it cannot leave (SQLite compiling a huge statement) after its
  // connection was closed: the caller then exits without waiting for it.
  [[nodiscard]] bool Serve(server::SessionSource& engine, const TlsContext& tls);
  // Safe from any thread, e.g. one that waits for SIGTERM.
  void Stop();

 private:
  struct Client {
    std::shared_ptr<ClientConnection> connection;
    pthread_t thread;
    std::shared_ptr<std::atomic<bool>> finished;
    bool stranger;  // the peer runs as another OS user: it is refused at login
  };
  void Accept(server::SessionSource& engine, const TlsContext& tls);
  // Whether a peer may take a slot: the owner's peers up to the cap, other
  // users' only a few at a time and never one of the owner's slots.
  bool Admits(bool stranger, const std::string& peerName) const;
  void ReapFinished();
  bool StopClients();

  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string boundAddress_;
  uid_t serverUid_;
  std::mutex clientsMutex_;
  std::list<Client> clients_;
};

}  // namespace quillmoor::tds
