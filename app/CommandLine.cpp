#include "app/CommandLine.h"

namespace quillmoor::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != u"--connection-string") {
      result.error = QStringLiteral("unknown argument: %1").arg(arguments[i]);
      return result;
    }
    if (i + 1 >= arguments.size()) {
      result.error = QStringLiteral("--connection-string needs a value");
      return result;
    }
    result.connectionString = arguments[++i];
  }
  return result;
}

}  // namespace quillmoor::app
