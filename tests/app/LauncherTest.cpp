// The quillmoor executable is a launcher that loads the window as a module
// from lib/quillmoor beside its bin; without the module it says so and ends.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "QStringPrinter.h"

namespace quillmoor::app {
namespace {

TEST(Launcher, WithoutItsModuleSaysWhatItCannotLoadAndEndsWithOne) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString alone = folder.filePath(u"quillmoor"_qs);
  ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMOOR_PATH), alone));
  QProcess program;
  program.start(alone, {u"--version"_qs});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_EQ(program.readAllStandardOutput(), "");
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()),
            alone + u": cannot load the window: "_qs + folder.path() +
                u"/../lib/quillmoor/quillmoor-window.so: cannot open shared object file: No such file or directory\n"_qs);
}

}  // namespace
}  // namespace quillmoor::app
