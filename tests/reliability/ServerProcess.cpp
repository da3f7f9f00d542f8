#include "tests/reliability/ServerProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/reliability/Spawn.h"

namespace quillmoor::reliability {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logDirectory)
    : out_(logDirectory / "server.out"), err_(logDirectory / "server.err") {
  std::vector<std::string> args{QUILLMOOR_SERVER_PATH};
  args.insert(args.end(), arguments.begin(), arguments.end());
  pid_ = SpawnWritingTo(args, out_, err_);
  if (pid_ < 0) throw std::runtime_error("cannot start " + args[0]);
}

ServerProcess::~ServerProcess() {
  if (!status_) {
    kill(pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(20));
  }
}

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

std::string ServerProcess::WaitForListening(std::chrono::milliseconds timeout) {
  const std::string prefix = "listening on ";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string out = Stdout();
    const auto start = out.find(prefix);
    const auto end = start == std::string::npos ? start : out.find('\n', start);
    if (end != std::string::npos) return out.substr(start + prefix.size(), end - start - prefix.size());
    if (WaitForExit(std::chrono::milliseconds(10))) return {};
  }
  return {};
}

std::optional<int> ServerProcess::Terminate(std::chrono::milliseconds timeout) {
  if (!status_) kill(pid_, SIGTERM);
  return WaitForExit(timeout);
}

std::string ServerProcess::Stdout() const { return ReadFile(out_); }
std::string ServerProcess::Stderr() const { return ReadFile(err_); }

}  // namespace quillmoor::reliability
