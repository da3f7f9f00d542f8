#include "server/launch/ListeningLine.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace quillmoor::launch {

std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string buffer;
  for (;;) {
    const auto newline = buffer.find('\n');
    if (newline != std::string::npos) return buffer.substr(0, newline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// The port is the digits after the last colon (an IPv6 host has colons of
// its own), a whole number from 1 to 65535.
std::optional<ListeningAddress> ParseListeningLine(const std::string& line) {
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  const auto colon = line.rfind(':');
  if (colon == std::string::npos || colon <= prefix.size()) return std::nullopt;
  const char* first = line.data() + colon + 1;
  const char* last = line.data() + line.size();
  int port = 0;
  const auto [end, error] = std::from_chars(first, last, port);
  if (error != std::errc() || end != last || first == last || port < 1 || port > 65535) return std::nullopt;
  return ListeningAddress{line.substr(prefix.size(), colon - prefix.size()), port};
}

}  // namespace quillmoor::launch
