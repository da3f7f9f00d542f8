#include "tests/support/TestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/launch/ListeningLine.h"

extern char** environ;

namespace quillmoor::test {

TestServer::TestServer(std::chrono::milliseconds startTimeout) : TestServer(QUILLMOOR_SERVER_PATH, startTimeout) {}

TestServer::TestServer(std::filesystem::path program, std::chrono::milliseconds startTimeout)
    : program_(std::move(program)), startTimeout_(startTimeout), dataDirectory_("quillmoor-server") {
  Start();
}

TestServer::TestServer(std::vector<std::string> extraArguments)
    : program_(QUILLMOOR_SERVER_PATH),
      extraArguments_(std::move(extraArguments)),
      startTimeout_(std::chrono::seconds(20)),
      dataDirectory_("quillmoor-server") {
  Start();
}

TestServer::~TestServer() {
  if (Running() && Stop() != 0 && Running()) Kill();
}

void TestServer::Start() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string program = program_.string();
  const std::string dataDir = dataDirectory_.Path().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--data-dir"),
                          const_cast<char*>(dataDir.c_str()), const_cast<char*>("--listen"),
                          const_cast<char*>("127.0.0.1:0")};
  for (const std::string& argument : extraArguments_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + program);
  }
  pid_ = pid;
  const std::string line = launch::ReadFirstLine(out[0], startTimeout_);
  close(out[0]);  // the server prints nothing else on stdout
  const auto address = launch::ParseListeningLine(line);
  if (!address) {
    Kill();
    throw std::runtime_error("quillmoor-server did not report a listening address (got \"" + line + "\")");
  }
  host_ = address->host;
  port_ = address->port;
}

int TestServer::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int TestServer::Stop(std::chrono::milliseconds timeout) {
  if (!Running()) return -1;
  kill(pid_, SIGTERM);
  const int status = WaitForExit(timeout);
  if (status == -2) {
    Kill();
    return -1;
  }
  return status;
}

void TestServer::Kill() {
  if (!Running()) return;
  kill(pid_, SIGKILL);
  WaitForExit(std::chrono::seconds(20));
  pid_ = -1;
}

void TestServer::Restart() {
  if (Running()) Stop();
  Start();
}

std::string TestServer::OdbcConnectionString(std::string_view database, std::string_view tdsVersion) const {
  return "DRIVER={FreeTDS};SERVER=" + host_ + ";PORT=" + std::to_string(port_) + ";DATABASE=" +
         std::string(database) + ";UID=quillmoor;PWD=;TDS_Version=" + std::string(tdsVersion) +
         ";ClientCharset=UTF-8";
}

std::string TestServer::OleDbConnectionString() const {
  return "Provider=SQLNCLI10.1;Persist Security Info=False;User ID=quillmoor;Initial Catalog=master;Data Source=" +
         host_ + "," + std::to_string(port_) + ";Initial File Name=\"\";Server SPN=\"\"";
}

}  // namespace quillmoor::test
