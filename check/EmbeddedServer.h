// A private quillmoor-server for one check: started from beside this
// program on a free loopback port with a fresh temporary data directory,
// stopped and its directory removed at the end.
#pragma once

#include <sys/types.h>

#include <QString>
#include <filesystem>

namespace quillmoor::check {

class EmbeddedServer {
 public:
  // Starts program and waits up to 20 s for its "listening on" line;
  // throws std::runtime_error with the reason (and the server's own words)
  // when it does not come.
  explicit EmbeddedServer(const std::filesystem::path& program);
  // Stops the server; removes the temporary directory unless Keep() was called.
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // The OLE DB connection string that reaches it (no password: the server
  // admits only its own operating-system user).
  QString ConnectionString() const;
  QString Address() const { return host_ + u',' + QString::number(port_); }
  const std::filesystem::path& DataDirectory() const { return dataDirectory_; }
  // Leaves the data directory in place when the server stops.
  void Keep() { keep_ = true; }
  // SIGTERM and wait (SIGKILL after 20 s); then the directory goes unless kept.
  void Stop();

 private:
  std::filesystem::path root_;           // the temporary directory: data/ and server.log
  std::filesystem::path dataDirectory_;
  QString host_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool keep_ = false;
};

// quillmoor-server in the folder of the running program.
std::filesystem::path ServerBesideThisProgram();

}  // namespace quillmoor::check
