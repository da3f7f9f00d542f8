// The listening socket on a loopback address and one thread per client.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/engine/Engine.h"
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

  // Accepts clients until Stop(), then lets every running request finish,
  // closes every connection and returns. Clients that ask for encryption get
  // tls's certificate.
  void Serve(server::Engine& engine, const TlsContext& tls);
  // Safe from any thread, e.g. one that waits for SIGTERM.
  void Stop();

 private:
  struct Client {
    std::shared_ptr<ClientConnection> connection;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void Accept(server::Engine& engine, const TlsContext& tls);
  void ReapFinished();

  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::string boundAddress_;
  uid_t serverUid_;
  std::mutex clientsMutex_;
  std::list<Client> clients_;
};

}  // namespace quillmoor::tds
