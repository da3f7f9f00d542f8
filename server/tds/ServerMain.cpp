#include "server/tds/ServerMain.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "server/tds/Listener.h"
#include "server/tds/ServerCertificate.h"
#include "server/tds/TlsContext.h"

namespace quillmoor::tds {

namespace {

constexpr const char* kUsage =
    "usage: quillmoor-server --data-dir DIR [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE] | --help | --version";

struct Options {
  std::filesystem::path dataDirectory;
  CertificateFiles tls;  // empty: the server's own pair in the data directory
  std::string host = "127.0.0.1";
  uint16_t port = 1433;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "quillmoor-server: %s\n", message.c_str());
  return 1;
}

// "HOST:PORT", "[::1]:PORT"; the port 0..65535.
bool ParseListen(const std::string& text, Options* options) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = text.substr(colon + 1);
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const long value = std::strtol(port.c_str(), nullptr, 10);
  if (value > 65535) return false;
  options->host = host;
  options->port = static_cast<uint16_t>(value);
  return true;
}

std::optional<Options> ParseArguments(int argc, char** argv, std::string* error) {
  Options options;
  bool haveDataDirectory = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--data-dir" || arg == "--listen" || arg == "--tls-cert" || arg == "--tls-key") && i + 1 >= argc) {
      *error = arg + " needs a value; " + kUsage;
      return std::nullopt;
    }
    if (arg == "--data-dir") {
      options.dataDirectory = argv[++i];
      haveDataDirectory = !options.dataDirectory.empty();
    } else if (arg == "--tls-cert") {
      options.tls.certificate = argv[++i];
    } else if (arg == "--tls-key") {
      options.tls.key = argv[++i];
    } else if (arg == "--listen") {
      const std::string value = argv[++i];
      if (!ParseListen(value, &options)) {
        *error = "--listen takes HOST:PORT, not '" + value + "'";
        return std::nullopt;
      }
    } else {
      *error = "unknown argument '" + arg + "'; " + kUsage;
      return std::nullopt;
    }
  }
  if (!haveDataDirectory) {
    *error = std::string("--data-dir is required; ") + kUsage;
    return std::nullopt;
  }
  if (options.tls.certificate.empty() != options.tls.key.empty()) {
    *error = std::string("--tls-cert and --tls-key go together; ") + kUsage;
    return std::nullopt;
  }
  return options;
}

// Creates the directory if need be and proves it writable with a scratch file.
bool PrepareDataDirectory(const std::filesystem::path& directory, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (!std::filesystem::is_directory(directory, ec)) {
    *error = "data directory '" + directory.string() + "' cannot be created" + (ec ? ": " + ec.message() : "");
    return false;
  }
  std::string probe = (directory / ".quillmoor-write-test-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    *error = "data directory '" + directory.string() + "' is not writable";
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

// The TLS identity: the given pair, or the server's own, made at first start.
std::unique_ptr<TlsContext> OpenTls(const Options& options, std::string* error) {
  CertificateFiles files = options.tls;
  if (files.certificate.empty()) {
    const auto own = OwnCertificate(options.dataDirectory, error);
    if (!own) return nullptr;
    files = *own;
  }
  if (!KeyFileIsPrivate(files.key, error)) return nullptr;
  return TlsContext::FromFiles(files.certificate, files.key, error);
}

}  // namespace

// --help and --version answer on standard output and end the run.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n\n%s", kUsage,
                  "A local SQL Server stand-in: speaks TDS 7.1 to 7.4 on loopback to processes of its own user and\n"
                  "keeps each database in an SQLite file under the data directory.\n\n"
                  "  --data-dir DIR       where the catalogue and the databases live (created if missing)\n"
                  "  --listen HOST:PORT   a loopback address (default 127.0.0.1:1433; port 0 picks a free one)\n"
                  "  --tls-cert FILE      the TLS certificate (PEM) offered to clients, with --tls-key;\n"
                  "  --tls-key FILE       without them the server makes its own pair in the data directory\n"
                  "  --help, --version    this text; the version\n");
      return 0;
    }
    if (arg == "--version") {
      std::printf("quillmoor-server %s\n", QUILLMOOR_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

int RunServer(int argc, char** argv, const EngineOpener& openEngine) {
  if (const auto answered = AnswerHelpOrVersion(argc, argv)) return *answered;
  std::string error;
  const auto options = ParseArguments(argc, argv, &error);
  if (!options) return Fail(error);
  if (!PrepareDataDirectory(options->dataDirectory, &error)) return Fail(error);
  const auto tls = OpenTls(*options, &error);
  if (!tls) return Fail(error);

  // Every thread started from here on leaves these signals to the waiter.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<server::SessionSource> engine;
  std::unique_ptr<Listener> listener;
  try {
    listener = std::make_unique<Listener>(options->host, options->port);
    engine = openEngine(options->dataDirectory);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (!engine) return Fail("the data directory could not be opened");

  std::thread waiter([&listener, signals] {
    int received = 0;
    sigwait(&signals, &received);
    listener->Stop();
  });
  std::printf("listening on %s\n", listener->BoundAddress().c_str());
  std::fflush(stdout);
  const bool allEnded = listener->Serve(*engine, *tls);
  waiter.join();
  // A thread still inside SQLite uses the engine: it cannot be closed under
  // it. Committed data is safe in the write-ahead log, which the next start
  // reads.
  if (!allEnded) std::_Exit(0);
  listener.reset();
  engine.reset();  // closes the databases' files
  return 0;
}

}  // namespace quillmoor::tds
