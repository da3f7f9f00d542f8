// The "listening on HOST:PORT" line by which a starter learns where the
// server it started listens, and reading that first line from a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "server/launch/ListeningLine.h"

namespace quillmoor::launch {
namespace {

TEST(ParseListeningLine, ReadsTheHostAndPortOfTheServersLineOnly) {
  struct Case {
    std::string line;
    bool parsed;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {"listening on 127.0.0.1:1433", true, "127.0.0.1", 1433},
      {"listening on ::1:40000", true, "::1", 40000},
      {"listening on [::1]:5", true, "[::1]", 5},
      {"listening on 127.0.0.1:65535", true, "127.0.0.1", 65535},
      {"listening on 127.0.0.1:65536", false, "", 0},
      {"listening on 127.0.0.1:0", false, "", 0},
      {"listening on 127.0.0.1:", false, "", 0},
      {"listening on 127.0.0.1:14x", false, "", 0},
      {"listening on 127.0.0.1:-1", false, "", 0},
      {"listening on 127.0.0.1", false, "", 0},
      {"listening on :1433", false, "", 0},
      {"Listening on 127.0.0.1:1433", false, "", 0},
      {"quillmoor-server: cannot listen on 127.0.0.1:1433", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto address = ParseListeningLine(c.line);
    ASSERT_EQ(address.has_value(), c.parsed) << c.line;
    if (!address) continue;
    EXPECT_EQ(address->host, c.host) << c.line;
    EXPECT_EQ(address->port, c.port) << c.line;
  }
}

TEST(ReadFirstLine, ReturnsTheFirstWholeLineOrNothing) {
  struct Case {
    std::string written;
    bool closeAfter;
    std::string line;
  };
  const Case cases[] = {
      {"listening on 127.0.0.1:1433\nmore\n", false, "listening on 127.0.0.1:1433"},
      {"first\nsecond\n", true, "first"},
      {"no newline yet", true, ""},   // the pipe closed first
      {"no newline yet", false, ""},  // the time ran out first
      {"", true, ""},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(write(fds[1], c.written.data(), c.written.size()), static_cast<ssize_t>(c.written.size()));
    if (c.closeAfter) close(fds[1]);
    EXPECT_EQ(ReadFirstLine(fds[0], std::chrono::milliseconds(100)), c.line) << c.written;
    close(fds[0]);
    if (!c.closeAfter) close(fds[1]);
  }
}

}  // namespace
}  // namespace quillmoor::launch
