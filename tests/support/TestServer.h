// Starts build/bin/quillmoor-server for a test: a fresh temporary data
// directory, a free loopback port, and the connection strings that reach it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TemporaryDirectory.h"

namespace quillmoor::test {

class TestServer {
 public:
  // Starts the server and waits (up to startTimeout) for its "listening on"
  // line; throws std::runtime_error when it does not come.
  explicit TestServer(std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
  // The same for another build of the server program (a test front).
  explicit TestServer(std::filesystem::path program,
                      std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
  // The server with more arguments after --data-dir and --listen.
  explicit TestServer(std::vector<std::string> extraArguments);
  // Stops the server if it runs and removes the data directory.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  const std::filesystem::path& DataDirectory() const { return dataDirectory_.Path(); }
  bool Running() const { return pid_ > 0; }

  // DSN-less unixODBC string for the FreeTDS driver.
  std::string OdbcConnectionString(std::string_view database = "master", std::string_view tdsVersion = "7.4") const;
  // The OLE DB-style string the window's panel 1 takes.
  std::string OleDbConnectionString() const;

  // SIGTERM, then waits for the exit; returns the exit status (-1 if killed by
  // a signal or already stopped).
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // SIGKILL, then waits.
  void Kill();
  // Stops if running, then starts again on the same data directory (the port
  // may change).
  void Restart();

 private:
  void Start();
  int WaitForExit(std::chrono::milliseconds timeout);

  std::filesystem::path program_;
  std::vector<std::string> extraArguments_;
  std::chrono::milliseconds startTimeout_;
  TemporaryDirectory dataDirectory_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quillmoor::test
