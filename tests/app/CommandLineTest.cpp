// The command line read before Qt starts: Qt's own options are taken out as
// Qt 6 takes them, the rest is the program's, and a line the program cannot
// run with is refused with its reason. The same lines run against the real
// program with no display at all.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "QStringPrinter.h"
#include "app/CommandLine.h"

namespace quillmoor::app {
namespace {

TEST(ReadCommandLine, TakesQtsOptionsAsQtDoesAndReadsTheRest) {
  struct Case {
    QStringList arguments;
    QString platform;  // QT_QPA_PLATFORM
    QString error;
    QString connectionString;  // when no error
    bool styleAsked = false;
  };
  const Case cases[] = {
      {{"-style", "fusion", "--connection-string", "Data Source=h"}, "", "", "Data Source=h", true},
      {{"--style=fusion"}, "", "", "", true},
      {{"-style="}, "", "", "", false},
      {{"-style", ""}, "", "", "", false},
      {{"-stylesheet=a.qss", "-widgetcount", "-reverse", "-qmljsdebugger=port:1"}, "", "", "", false},
      {{"-platform", "offscreen", "-platformtheme", "x", "-platformpluginpath", "/p", "-plugin", "evdev"}, "", "", ""},
      {{"-qwindowgeometry", "10x10", "-qwindowtitle", "t", "-qwindowicon", "i", "-session", "s"}, "", "", ""},
      {{"--testability", "--qdebug", "-qdevel"}, "", "", ""},
      // X11's options are Qt's on xcb, Debian's platform unless another is named.
      {{"-display", ":5", "-geometry", "1x1", "--title", "t", "-icon", "i", "-name", "n", "-nograb", "-dograb"},
       "",
       "",
       ""},
      {{"-display", ":5"}, "xcb", "", ""},
      {{"-visual", "33"}, "wayland;xcb", "", ""},
      {{"-display", ":5"}, "offscreen", "unknown argument: -display", ""},
      {{"-platform", "offscreen", "-display", ":5"}, "", "unknown argument: -display", ""},
      {{"-geometry", "1x1", "-platform", "offscreen"}, "", "", ""},  // xcb was still the platform
      {{"-platform", "offscreen", "-geometry", "1x1"}, "", "unknown argument: -geometry", ""},
      // A value is the next argument, whatever it looks like.
      {{"--connection-string", "-reverse"}, "", "--connection-string needs a value", ""},
      {{"-platformtheme", "--connection-string"}, "", "", ""},
      {{"--connection-string", "-style", "fusion", "x"}, "", "", "x", true},
      // Missing values, and options Qt 6 does not take.
      {{"-platform"}, "", "-platform needs a value", ""},
      {{"--style"}, "", "--style needs a value", ""},
      {{"-display"}, "", "-display needs a value", ""},
      {{"-platform=offscreen"}, "", "unknown argument: -platform=offscreen", ""},
      {{"---reverse"}, "", "unknown argument: ---reverse", ""},
      {{"-sync"}, "", "unknown argument: -sync", ""},
      {{"reverse"}, "", "unknown argument: reverse", ""},
      {{"-style", "fusion", "--frobnicate"}, "", "unknown argument: --frobnicate", "", true},
  };
  for (const Case& c : cases) {
    const CommandLine read = ReadCommandLine(QStringList{"quillmoor"} + c.arguments, c.platform);
    const QString line = c.arguments.join(u"] [");
    EXPECT_EQ(read.error, c.error) << "[" << line.toStdString() << "] on " << c.platform.toStdString();
    EXPECT_EQ(read.connectionString.value_or(QString()), c.connectionString) << line.toStdString();
    EXPECT_EQ(read.styleAsked, c.styleAsked) << line.toStdString();
  }
}

TEST(ReadCommandLine, FindsHelpAndVersionBehindQtsOptions) {
  EXPECT_EQ(ReadCommandLine({"quillmoor", "-platform", "xcb", "--help"}, "").request, CommandLineRequest::Help);
  EXPECT_EQ(ReadCommandLine({"quillmoor", "-style", "--version"}, "").request, CommandLineRequest::RunWindow);
  EXPECT_EQ(ReadCommandLine({"quillmoor", "-reverse", "-v"}, "").request, CommandLineRequest::Version);
}

// The installed program's situation on a machine without a display: Qt's
// xcb platform cannot start, so everything here is answered before it does.
TEST(NoDisplay, RefusesBadCommandLinesWithTheirMessageAndAnswersHelpAndVersion) {
  struct Case {
    QStringList arguments;
    QString platform;  // QT_QPA_PLATFORM, unset when empty
    int exitCode;
    QString out;  // the first line
    QString err;
  };
  const QString usage = QString::fromLatin1(kUsage) + u'\n';
  const Case cases[] = {
      {{"--unknown-argument"}, "", 2, "", "quillmoor: unknown argument: --unknown-argument\n" + usage},
      {{"--unknown-argument"}, "xcb", 2, "", "quillmoor: unknown argument: --unknown-argument\n" + usage},
      {{"-style", "fusion", "-display", ":99", "extra"}, "", 2, "", "quillmoor: unknown argument: extra\n" + usage},
      {{"--connection-string"}, "", 2, "", "quillmoor: --connection-string needs a value\n" + usage},
      {{"-platform"}, "xcb", 2, "", "quillmoor: -platform needs a value\n" + usage},
      {{"-sync"}, "", 2, "", "quillmoor: unknown argument: -sync\n" + usage},
      {{"--version"}, "", 0, "quillmoor 0.1", ""},
      {{"-platform", "xcb", "--version"}, "xcb", 0, "quillmoor 0.1", ""},
      {{"-platform", "xcb", "--help"}, "", 0, "Usage: " QUILLMOOR_PATH " [options]", ""},
  };
  const QTemporaryDir runtimeDirectory;  // or Qt warns of its absence
  for (const Case& c : cases) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtimeDirectory.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    if (!c.platform.isEmpty()) environment.insert(u"QT_QPA_PLATFORM"_qs, c.platform);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLMOOR_PATH), c.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString line = c.arguments.join(u' ').toHtmlEscaped();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << line.toStdString();
    EXPECT_EQ(program.exitCode(), c.exitCode) << line.toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).section(u'\n', 0, 0), c.out) << line.toStdString();
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), c.err) << line.toStdString();
  }
}

}  // namespace
}  // namespace quillmoor::app
