#include "check/EmbeddedServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/launch/ListeningLine.h"

extern char** environ;

namespace quillmoor::check {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(20);

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-check-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

}  // namespace

std::filesystem::path ServerBesideThisProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find where this program lies: " + error.message());
  return self.parent_path() / "quillmoor-server";
}

EmbeddedServer::EmbeddedServer(const std::filesystem::path& program)
    : root_(MakeTemporaryDirectory()), dataDirectory_(root_ / "data") {
  std::filesystem::create_directory(dataDirectory_);
  const std::string log = (root_ / "server.log").string();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string path = program.string();
  const std::string data = dataDirectory_.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>("--data-dir"),
                          const_cast<char*>(data.c_str()), const_cast<char*>("--listen"),
                          const_cast<char*>("127.0.0.1:0"), nullptr};
  // The check blocks the signals that interrupt it (to clean up on a thread
  // of its own); the server must receive them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    Stop();
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  }
  const auto address = launch::ParseListeningLine(launch::ReadFirstLine(out[0], kStartTimeout));
  close(out[0]);  // the server prints nothing else on stdout
  if (!address) {
    const std::string said = FileText(log);
    Stop();
    throw std::runtime_error(path + " did not start listening" + (said.empty() ? "" : ": " + said));
  }
  host_ = QString::fromStdString(address->host);
  port_ = address->port;
}

EmbeddedServer::~EmbeddedServer() { Stop(); }

void EmbeddedServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    for (;;) {
      const pid_t done = waitpid(pid_, nullptr, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  if (!keep_ && !root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
}

QString EmbeddedServer::ConnectionString() const {
  return QStringLiteral("Provider=SQLNCLI10.1;Persist Security Info=False;User ID=quillmoor;Initial Catalog=master;"
                        "Data Source=%1,%2")
      .arg(host_)
      .arg(port_);
}

}  // namespace quillmoor::check
