// The run of the program: the window's end gives exit code 0, a window that
// cannot be built gives the "Application Error" box and exit code 1. A style
// asked for on the command line is seen before Qt takes its options away.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "QStringPrinter.h"
#include "app/ErrorReport.h"
#include "app/Program.h"
#include "data/DataError.h"

namespace quillmoor::app {
namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorReport::SetPresenter([this](const QString& caption, const QString& text) {
      captions << caption;
      texts << text;
    });
  }
  void TearDown() override { ErrorReport::SetPresenter({}); }
  QStringList captions;
  QStringList texts;
};

TEST_F(ProgramTest, AWindowThatCannotBeBuiltEndsWithApplicationErrorAndExitCodeOne) {
  const int exitCode = RunWindow(
      []() -> std::unique_ptr<TFormQuillmoor> {
        throw data::DataError(QStringLiteral("Error creating object.  Please verify that the Microsoft Data Access "
                                             "Components 2.1 (or later) have been properly installed"));
      },
      std::nullopt);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(captions, QStringList({"Application Error"}));
  EXPECT_EQ(texts, QStringList({"Error creating object.  Please verify that the Microsoft Data Access Components 2.1 "
                                "(or later) have been properly installed."}));
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheRunWithExitCodeZero) {
  QString shownConnectionString;
  const int exitCode = RunWindow(
      [&] {
        auto form = std::make_unique<TFormQuillmoor>();
        QTimer::singleShot(0, form.get(), [&, window = form.get()] {
          shownConnectionString = window->Edit1->text();
          window->close();
        });
        return form;
      },
      QStringLiteral("Data Source=127.0.0.1,1433;User ID=me"));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(shownConnectionString, u"Data Source=127.0.0.1,1433;User ID=me");
  EXPECT_TRUE(texts.isEmpty());
}

TEST(AsksForStyle, ReadsQtsStyleOptionsAsQtDoes) {
  struct Case {
    std::vector<const char*> argv;
    bool asks;
  };
  const Case cases[] = {
      {{"quillmoor"}, false},
      {{"quillmoor", "-style", "fusion"}, true},
      {{"quillmoor", "-style=fusion"}, true},
      {{"quillmoor", "--style", "fusion"}, true},
      {{"quillmoor", "--style=fusion"}, true},
      {{"quillmoor", "--connection-string", "Data Source=x", "-style", "windows"}, true},
      {{"quillmoor", "-style"}, false},  // no name follows
      {{"quillmoor", "-style="}, false},
      {{"quillmoor", "-style", ""}, false},
      {{"quillmoor", "-stylesheet=a.qss"}, false},
      {{"quillmoor", "---style", "fusion"}, false},  // Qt drops one dash only
      {{"quillmoor", "style", "fusion"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* arg : c.argv) line += std::string(" [") + arg + "]";
    EXPECT_EQ(AsksForStyle(static_cast<int>(c.argv.size()), c.argv.data()), c.asks) << line;
  }
}

}  // namespace
}  // namespace quillmoor::app
