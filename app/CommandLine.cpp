#include "app/CommandLine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdlib>

#include "app/QtOptions.h"

namespace quillmoor::app {

namespace {

bool IsHelp(const QString& argument) {
  return argument == u"--help" || argument == u"-h" || argument == u"--help-all";
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine result;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (IsHelp(arguments[i])) {
      result.request = CommandLineRequest::Help;
      return result;
    }
    if (arguments[i] == u"--version" || arguments[i] == u"-v") {
      result.request = CommandLineRequest::Version;
      return result;
    }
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

CommandLine ReadCommandLine(const QStringList& rawArguments, const QString& platformFromEnvironment) {
  const QtOptions qt = TakeQtOptions(rawArguments, platformFromEnvironment);
  CommandLine result;
  if (qt.error.isEmpty()) {
    result = ParseCommandLine(qt.remaining);
  } else {
    result.error = qt.error;
  }
  result.styleAsked = qt.styleAsked;
  return result;
}

// Qt's parser prints Qt's own options only for --help-all, so that is what
// it is given; it lists them only with an application of Qt Widgets there.
void ShowHelpAndExit(char* programPath) {
  qputenv("QT_QPA_PLATFORM", "minimal");
  int argc = 1;
  char* argv[] = {programPath, nullptr};
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      u"Walks through five steps against a SQL Server: a connection string, a database, a table, a row of Unicode "
      "text, and the rows read back."_qs);
  parser.addOption({u"connection-string"_qs, u"Put <text> into panel 1 in place of the design value."_qs,
                    u"text"_qs});
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(QStringList{QCoreApplication::applicationFilePath(), u"--help-all"_qs});
  std::exit(0);  // process() has exited already; this is for the compiler
}

QString VersionText() { return u"quillmoor "_qs + QStringLiteral(QUILLMOOR_VERSION); }

}  // namespace quillmoor::app
