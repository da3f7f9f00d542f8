// quillmoor-server started with arguments of the test's choosing, its stdout
// and stderr kept in files so that the test can read what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::reliability {

class ServerProcess {
 public:
  // Starts build/bin/quillmoor-server with these arguments; its output goes
  // to server.out and server.err in logDirectory.
  ServerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory);
  // Kills the server if it still runs.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The exit status once the process ended (128 + signal when a signal
  // ended it), nothing when it still runs at the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // "HOST:PORT" from the "listening on" line, or empty when the process
  // ended or the time ran out first.
  std::string WaitForListening(std::chrono::milliseconds timeout);
  // SIGTERM, then waits; the exit status as WaitForExit gives it.
  std::optional<int> Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  std::string Stdout() const;
  std::string Stderr() const;

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace quillmoor::reliability
