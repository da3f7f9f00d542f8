// The program's one command-line option: --connection-string TEXT puts TEXT
// into the connection-string edit in place of the design value.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmoor::app {

struct CommandLine {
  std::optional<QString> connectionString;
  // Not empty when the arguments could not be read; says why.
  QString error;
};

// arguments: as QCoreApplication::arguments() gives them (program first, Qt's
// own options already removed).
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace quillmoor::app
