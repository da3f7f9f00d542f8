#include "tests/reliability/FakePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace quillmoor::reliability {

namespace {

// A TCP socket bound to 127.0.0.1 on a free port; returns the port.
int BindLoopback(int socket, int* port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a loopback port");
  }
  *port = ntohs(address.sin_port);
  return socket;
}

}  // namespace

FakePeer::FakePeer(std::string reply, After after) : reply_(std::move(reply)), after_(after) {
  listener_ = BindLoopback(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), &port_);
  listen(listener_, 16);
  thread_ = std::thread([this] { Serve(); });
}

FakePeer::~FakePeer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

// Accepts, replies, and drains what the client sends, until told to stop;
// polls so that stopping never waits on a silent client.
void FakePeer::Serve() {
  std::vector<pollfd> sockets{{listener_, POLLIN, 0}};
  while (!stopping_) {
    if (poll(sockets.data(), sockets.size(), 50) <= 0) continue;
    for (size_t i = sockets.size(); i-- > 0;) {
      if (!(sockets[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (i == 0) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (!reply_.empty()) send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        if (after_ == After::Close) {
          close(client);
        } else {
          sockets.push_back({client, POLLIN, 0});
        }
      } else {
        char drained[4096];
        if (recv(sockets[i].fd, drained, sizeof drained, 0) <= 0) {
          close(sockets[i].fd);
          sockets.erase(sockets.begin() + static_cast<long>(i));
        }
      }
    }
  }
  for (size_t i = 1; i < sockets.size(); ++i) close(sockets[i].fd);
}

ClosedPort::ClosedPort() { socket_ = BindLoopback(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), &port_); }

ClosedPort::~ClosedPort() { close(socket_); }

}  // namespace quillmoor::reliability
