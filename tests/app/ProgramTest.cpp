// The run of the program: the window's end gives exit code 0, a window that
// cannot be built gives the "Application Error" box and exit code 1.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>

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

}  // namespace
}  // namespace quillmoor::app
