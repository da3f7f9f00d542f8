// How a program that starts quillmoor-server learns where it listens: once
// it is ready, the server's first line on standard output is
// "listening on HOST:PORT". Used by quillmoor-check's embedded server and
// by the tests' servers.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quillmoor::launch {

struct ListeningAddress {
  std::string host;
  int port = 0;
};

// The first line read from fd (without its newline), or empty when the pipe
// closes or the time runs out before a whole line has come.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout);

// The address of a "listening on HOST:PORT" line; nothing for any other line.
std::optional<ListeningAddress> ParseListeningLine(const std::string& line);

}  // namespace quillmoor::launch
