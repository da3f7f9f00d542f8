// The command line of quillmoor-check.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "check/CheckRun.h"

namespace quillmoor::check {

struct CommandLine {
  CheckOptions options;
  std::optional<QString> jsonFile;  // "-": standard output
  bool help = false;
  bool version = false;
};

// Reads the arguments (without the program's name). Reads the corpus file
// and, for "--connection-string -", the first line of standard input.
// Throws std::invalid_argument with the reason.
CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();

// "quillmoor-check 0.1".
QString VersionText();

}  // namespace quillmoor::check
