#include "server/tds/PeerCredentials.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace quillmoor::tds {

namespace {

struct Endpoints {
  sockaddr_storage local{};
  sockaddr_storage peer{};
};

bool GetEndpoints(int fd, Endpoints* e) {
  socklen_t localLength = sizeof e->local;
  socklen_t peerLength = sizeof e->peer;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&e->local), &localLength) == 0 &&
         getpeername(fd, reinterpret_cast<sockaddr*>(&e->peer), &peerLength) == 0 &&
         e->local.ss_family == e->peer.ss_family;
}

uint16_t PortOf(const sockaddr_storage& a) {
  return a.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(a).sin_port
                                : reinterpret_cast<const sockaddr_in6&>(a).sin6_port;
}

void CopyAddress(const sockaddr_storage& a, __be32 out[4]) {
  std::memset(out, 0, 16);
  if (a.ss_family == AF_INET)
    std::memcpy(out, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, 4);
  else
    std::memcpy(out, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, 16);
}

// Asks the kernel (sock_diag) for the socket whose source is the peer's
// address and whose destination is ours: the client's end of this connection.
std::optional<uid_t> QueryInetDiag(const Endpoints& e) {
  const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = static_cast<uint8_t>(e.peer.ss_family);
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = PortOf(e.peer);
  message.request.id.idiag_dport = PortOf(e.local);
  CopyAddress(e.peer, message.request.id.idiag_src);
  CopyAddress(e.local, message.request.id.idiag_dst);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char buffer[8192];
    timeval timeout{1, 0};
    setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ssize_t left = recv(nl, buffer, sizeof buffer, 0);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); left > 0 && NLMSG_OK(h, static_cast<size_t>(left));
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* reply = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (reply->id.idiag_sport == PortOf(e.peer) && reply->id.idiag_dport == PortOf(e.local)) {
        uid = reply->idiag_uid;
        break;
      }
    }
  }
  close(nl);
  return uid;
}

// The address as /proc/net/tcp prints it: the raw 32-bit words in hex.
std::string ProcAddress(const sockaddr_storage& a) {
  __be32 words[4];
  CopyAddress(a, words);
  const int count = a.ss_family == AF_INET ? 1 : 4;
  std::string text;
  char part[9];
  for (int i = 0; i < count; ++i) {
    std::snprintf(part, sizeof part, "%08X", static_cast<unsigned>(words[i]));
    text += part;
  }
  char port[6];
  std::snprintf(port, sizeof port, "%04X", static_cast<unsigned>(ntohs(PortOf(a))));
  return text + ":" + port;
}

// Fallback when sock_diag is unavailable: the socket table in /proc.
std::optional<uid_t> QueryProcNet(const Endpoints& e) {
  std::ifstream table(e.peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  const std::string wantedLocal = ProcAddress(e.peer);
  const std::string wantedRemote = ProcAddress(e.local);
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    uid_t uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (local == wantedLocal && remote == wantedRemote) return uid;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uid_t> PeerUid(int fd) {
  Endpoints e;
  if (!GetEndpoints(fd, &e) || (e.peer.ss_family != AF_INET && e.peer.ss_family != AF_INET6)) return std::nullopt;
  if (auto uid = QueryInetDiag(e)) return uid;
  return QueryProcNet(e);
}

}  // namespace quillmoor::tds
