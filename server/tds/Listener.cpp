#include "server/tds/Listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "server/tds/ClientConnection.h"
#include "server/tds/Log.h"
#include "server/tds/PeerCredentials.h"

namespace quillmoor::tds {

namespace {

// A cap on simultaneous clients, so that a flood of connections cannot
// exhaust the server's threads.
constexpr size_t kMaxClients = 512;
// Peers of other OS users hear why they are refused (18456 at their login),
// but only this many at a time, outside the owner's slots: a flood of them
// cannot lock the owner out.
constexpr size_t kMaxStrangers = 4;
// How long running requests may go on after a stop before their connections
// are closed under them.
constexpr auto kStopGrace = std::chrono::seconds(3);
// How long a closed connection's thread may take to notice and end.
constexpr auto kCloseGrace = std::chrono::seconds(2);
// Every connection's thread gets a stack of this size, whatever the process's
// limit says: how deep a legal request may nest (hundreds of parentheses, in
// sanitizer builds too) is then the same everywhere, the engine's depth checks
// keeping 1 MiB of it spare. Only the pages a request touches are used.
constexpr size_t kConnectionStackBytes = 16 * 1024 * 1024;

// Starts body on a thread with the connection stack; false when the system
// has no thread to give.
bool StartConnectionThread(std::function<void()> body, pthread_t* thread) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConnectionStackBytes);
  auto* task = new std::function<void()>(std::move(body));
  const int rc = pthread_create(
      thread, &attributes,
      [](void* argument) -> void* {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
        (*run)();
        return nullptr;
      },
      task);
  pthread_attr_destroy(&attributes);
  if (rc != 0) delete task;
  return rc == 0;
}

bool IsLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
  if (address->sa_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a6);
  }
  return false;
}

std::string AddressText(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = {};
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    port = ntohs(a.sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
  inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
  port = ntohs(a.sin6_port);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

}  // namespace

Listener::Listener(const std::string& host, uint16_t port) : serverUid_(geteuid()) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw std::runtime_error("cannot resolve listen host '" + host + "': " + gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  // Prefer IPv4 when a name such as localhost has both.
  const addrinfo* chosen = nullptr;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (!IsLoopback(a->ai_addr))
      throw std::runtime_error("refusing to listen on '" + host + "': only loopback addresses are allowed");
    if (!chosen || (a->ai_family == AF_INET && chosen->ai_family != AF_INET)) chosen = a;
  }
  if (!chosen) throw std::runtime_error("cannot resolve listen host '" + host + "'");

  listenFd_ = socket(chosen->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("cannot create a socket: ") + std::strerror(errno));
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(listenFd_, chosen->ai_addr, chosen->ai_addrlen) != 0 || listen(listenFd_, 128) != 0) {
    const std::string reason = std::strerror(errno);
    close(listenFd_);
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + reason);
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  boundAddress_ = AddressText(bound);

  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(listenFd_);
    throw std::runtime_error("cannot create a pipe");
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
}

Listener::~Listener() {
  if (listenFd_ >= 0) close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

void Listener::Stop() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(wakeWrite_, &byte, 1);
}

void Listener::ReapFinished() {
  std::lock_guard lock(clientsMutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->finished->load()) {
      pthread_join(it->thread, nullptr);
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void Listener::Accept(server::SessionSource& engine, const TlsContext& tls) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return;  // the client gave up already, or a transient shortage
  const std::string peerName = AddressText(peer);
  const auto peerUid = PeerUid(fd);
  const bool stranger = !peerUid || *peerUid != serverUid_;
  ReapFinished();
  std::lock_guard lock(clientsMutex_);
  if (!Admits(stranger, peerName)) {
    close(fd);
    return;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto connection = std::make_shared<ClientConnection>(fd, peerName, engine, serverUid_, tls);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  pthread_t thread;
  if (!StartConnectionThread(
          [connection, finished] {
            connection->Run();
            finished->store(true);
          },
          &thread)) {
    LogLine(peerName + ": refused: no thread could be started for it");
    return;  // the connection closes its socket as it goes
  }
  clients_.push_back({std::move(connection), std::move(thread), std::move(finished), stranger});
}

bool Listener::Admits(bool stranger, const std::string& peerName) const {
  size_t same = 0;
  for (const Client& client : clients_) same += client.stranger == stranger;
  if (same < (stranger ? kMaxStrangers : kMaxClients)) return true;
  LogLine(peerName + (stranger ? ": refused: " + std::to_string(kMaxStrangers) +
                                     " peers of other users are connected already"
                               : ": refused: " + std::to_string(kMaxClients) + " clients are connected already"));
  return false;
}

// Every connection is asked to stop after its running request; those still
// busy when the grace ends (a client that stopped reading a large result, a
// wait for a lock) are closed under their request, which then ends. A
// thread that has not ended a little later is left to the process's exit.
bool Listener::StopClients() {
  std::list<Client> remaining;
  {
    std::lock_guard lock(clientsMutex_);
    remaining.swap(clients_);
  }
  for (auto& client : remaining) client.connection->RequestStop();
  auto allFinishedBy = [&](std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      bool all = true;
      for (const auto& client : remaining) all = all && client.finished->load();
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  if (!allFinishedBy(std::chrono::steady_clock::now() + kStopGrace)) {
    for (auto& client : remaining)
      if (!client.finished->load()) client.connection->ForceClose();
    allFinishedBy(std::chrono::steady_clock::now() + kCloseGrace);
  }
  size_t stuck = 0;
  for (auto& client : remaining) {
    if (client.finished->load()) {
      pthread_join(client.thread, nullptr);
    } else {
      pthread_detach(client.thread);
      ++stuck;
    }
  }
  if (stuck > 0)
    LogLine(std::to_string(stuck) + " connection(s) still inside the storage engine after being closed; exiting without them");
  return stuck == 0;
}

bool Listener::Serve(server::SessionSource& engine, const TlsContext& tls) {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = poll(fds, 2, 1000);
    if (ready < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (fds[0].revents & POLLIN) Accept(engine, tls);
    ReapFinished();
  }
  close(listenFd_);
  listenFd_ = -1;
  return StopClients();
}

}  // namespace quillmoor::tds
