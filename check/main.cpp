// quillmoor-check: the window's five steps without the window, over a corpus
// of hard texts, against the embedded server or any server stack.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <clocale>
#include <cstdio>

#include "check/CheckRun.h"
#include "check/CommandLine.h"
#include "check/Interruption.h"
#include "check/JsonReport.h"
#include "check/TextReport.h"

using namespace quillmoor::check;

namespace {

constexpr int kCannotRun = 2;

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

int Fail(const QString& reason) {
  Print(stderr, u"quillmoor-check: "_qs + reason + u'\n');
  return kCannotRun;
}

// On a terminal one line rewritten in place; elsewhere (a CI log) one line
// as each path begins.
Progress ProgressLine() {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  return [terminal](Path path, int number, int count) {
    if (terminal) {
      Print(stderr, QStringLiteral("\r\033[Kchecking %1: text %2 of %3").arg(PathTitle(path)).arg(number).arg(count));
      return;
    }
    if (number == 1) Print(stderr, QStringLiteral("checking %1: %2 texts\n").arg(PathTitle(path)).arg(count));
  };
}

bool WriteJson(const QString& file, const QByteArray& json) {
  if (file == u"-") return std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout) == static_cast<size_t>(json.size());
  QFile out(file);
  return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(json) == json.size();
}

}  // namespace

int main(int argc, char** argv) {
  WatchForInterruption();
  std::setlocale(LC_ALL, "");
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  CommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const std::invalid_argument& error) {
    return Fail(QString::fromUtf8(error.what()) + u" (see --help)"_qs);
  }
  if (line.help) {
    Print(stdout, HelpText());
    return 0;
  }
  if (line.version) {
    Print(stdout, VersionText() + u'\n');
    return 0;
  }
  CheckResult result;
  try {
    result = RunCheck(line.options, ProgressLine());
  } catch (const std::exception& error) {
    if (isatty(STDERR_FILENO) == 1) Print(stderr, u"\r\033[K"_qs);
    return Fail(QString::fromUtf8(error.what()));
  }
  if (isatty(STDERR_FILENO) == 1) Print(stderr, u"\r\033[K"_qs);
  const int exitCode = result.AllSurvived() ? 0 : 1;
  const bool jsonToStdout = line.jsonFile && *line.jsonFile == u"-";
  Print(jsonToStdout ? stderr : stdout, TextReport(result));
  if (line.jsonFile && !WriteJson(*line.jsonFile, JsonReport(result, exitCode)))
    return Fail(u"could not write the JSON report to "_qs + *line.jsonFile);
  return exitCode;
}
