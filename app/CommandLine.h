// The program's command line: --connection-string TEXT puts TEXT into the
// connection-string edit in place of the design value; --help and --version
// answer and end. Qt's own options (-style, -platform, ...) are Qt's, and the
// whole line is read before Qt starts, so a line the program cannot run with
// is refused even where Qt could not start.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmoor::app {

enum class CommandLineRequest { RunWindow, Help, Version };

struct CommandLine {
  CommandLineRequest request = CommandLineRequest::RunWindow;
  std::optional<QString> connectionString;
  // Qt's -style option named a style.
  bool styleAsked = false;
  // Not empty when the arguments could not be read; says why.
  QString error;
};

// arguments: as QCoreApplication::arguments() gives them (program first, Qt's
// own options already removed).
CommandLine ParseCommandLine(const QStringList& arguments);

// The raw command line (program name first, Qt's options still in it) with
// QT_QPA_PLATFORM as platformFromEnvironment: Qt's options are taken out as
// Qt takes them, the rest is read by ParseCommandLine.
CommandLine ReadCommandLine(const QStringList& rawArguments, const QString& platformFromEnvironment);

// Prints the options, Qt's own included, to standard output and ends the
// program with exit code 0. Builds its own application on Qt's minimal
// platform, so it needs no display.
[[noreturn]] void ShowHelpAndExit(char* programPath);

// "quillmoor 0.1".
QString VersionText();

// The line that follows a command-line error on standard error.
inline constexpr const char* kUsage = "usage: quillmoor [--connection-string TEXT] [Qt options] (see --help)";

}  // namespace quillmoor::app
