// The program's command line: --connection-string TEXT puts TEXT into the
// connection-string edit in place of the design value; --help and --version
// answer and end. Qt's own options (-style, -platform, ...) are Qt's.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmoor::app {

enum class CommandLineRequest { RunWindow, Help, Version };

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::RunWindow;
  std::optional<QString> connectionString;
  // Not empty when the arguments could not be read; says why.
  QString error;
};

// arguments: as QCoreApplication::arguments() gives them (program first, Qt's
// own options already removed).
CommandLine ParseCommandLine(const QStringList& arguments);

// True when the raw arguments ask only for help or the version, which need
// no display: the caller then starts Qt on its minimal platform.
bool AsksForHelpOrVersion(int argc, const char* const* argv);

// Prints the options, Qt's own included, to standard output and ends the
// program with exit code 0.
[[noreturn]] void ShowHelpAndExit();

// "quillmoor 0.1".
QString VersionText();

// The line that follows a command-line error on standard error.
inline constexpr const char* kUsage = "usage: quillmoor [--connection-string TEXT] [Qt options] (see --help)";

}  // namespace quillmoor::app
