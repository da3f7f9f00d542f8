// The standard error report: its text rule, its caption, what it ignores;
// and the small start-up rules around it (title, command line, scaling).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <stdexcept>

#include "app/ApplicationTitle.h"
#include "app/CommandLine.h"
#include "app/DesignFonts.h"
#include "app/DesignScale.h"
#include "app/ErrorReport.h"
#include "data/DataError.h"
#include "QStringPrinter.h"

namespace quillmoor::app {
namespace {

struct TextCase {
  const char16_t* message;
  const char16_t* shown;
};

TEST(ReportText, AppendsAFullStopOnlyAfterCharactersAboveIt) {
  const TextCase cases[] = {
      {u"Invalid object name 'MyTable'", u"Invalid object name 'MyTable'"},
      {u"Cannot open database MyDatabase", u"Cannot open database MyDatabase."},
      {u"Ends in a full stop.", u"Ends in a full stop."},
      {u"Size 100", u"Size 100."},
      {u"Really?", u"Really?."},
      {u"Careful!", u"Careful!"},
      {u"(in brackets)", u"(in brackets)"},
      {u"line\n", u"line\n"},
      {u"", u""},
      {u"ends in a comma,", u"ends in a comma,"},
      {u"ends in a slash/", u"ends in a slash/."},
      {u"税务代理", u"税务代理."},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(ReportText(QString::fromUtf16(c.message)), QString::fromUtf16(c.shown))
        << QString::fromUtf16(c.message).toStdString();
}

std::exception_ptr Nested(const char* outer, const char* inner) {
  try {
    try {
      throw std::runtime_error(inner);
    } catch (...) {
      std::throw_with_nested(std::runtime_error(outer));
    }
  } catch (...) {
    return std::current_exception();
  }
}

TEST(MessageOf, TakesTheInnermostMessageUnlessItIsEmpty) {
  EXPECT_EQ(MessageOf(Nested("outer", "inner")), u"inner");
  EXPECT_EQ(MessageOf(Nested("outer", "")), u"outer");
  EXPECT_EQ(MessageOf(std::make_exception_ptr(data::DataError(QString::fromUtf16(u"ADOQuery1: Field 'Ид' not found")))),
            QString::fromUtf16(u"ADOQuery1: Field 'Ид' not found"));
}

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorReport::SetPresenter([this](const QString& caption, const QString& text) {
      captions.push_back(caption);
      texts.push_back(text);
    });
  }
  void TearDown() override { ErrorReport::SetPresenter({}); }
  QStringList captions;
  QStringList texts;
};

TEST_F(ErrorReportTest, ShowsTheMessageCaptionedWithTheApplicationTitle) {
  ErrorReport::Guard([] { throw data::DataError(QStringLiteral("Login failed for user quillmoor")); });
  ErrorReport::Guard([] { throw data::DataError(QStringLiteral("Already ends.")); });
  const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
  EXPECT_EQ(captions, QStringList({title, title}));
  EXPECT_EQ(texts, QStringList({"Login failed for user quillmoor.", "Already ends."}));
}

TEST_F(ErrorReportTest, IgnoresAbortAndReportsNothingWhenNothingFails) {
  ErrorReport::Guard([] { throw Abort(); });
  ErrorReport::Guard([] {});
  EXPECT_TRUE(texts.isEmpty());
}

TEST_F(ErrorReportTest, ReleasesTheMouseCaptureFirst) {
  QWidget widget;
  widget.show();
  widget.grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), &widget);
  QWidget* grabberWhenShown = &widget;
  ErrorReport::SetPresenter([&](const QString&, const QString&) { grabberWhenShown = QWidget::mouseGrabber(); });
  ErrorReport::Guard([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(grabberWhenShown, nullptr);
}

// An object whose event handler fails, as a handler outside the window's
// buttons might.
class FailingReceiver : public QObject {
 protected:
  bool event(QEvent*) override { throw data::DataError(QStringLiteral("Cannot open database NoSuchDatabase")); }
};

TEST_F(ErrorReportTest, TheApplicationReportsWhatEscapesAnyEventAndGoesOn) {
  FailingReceiver receiver;
  QEvent event(QEvent::User);
  EXPECT_TRUE(QCoreApplication::sendEvent(&receiver, &event));
  QCoreApplication::sendEvent(&receiver, &event);
  EXPECT_EQ(texts, QStringList({"Cannot open database NoSuchDatabase.", "Cannot open database NoSuchDatabase."}));
}

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithTheRestInLowerCase) {
  EXPECT_EQ(ApplicationTitle("/work/build/bin/quillmoor"), u"quillmoor");
  EXPECT_EQ(ApplicationTitle("C:/Programs/QuillMoor.Demo.exe"), u"Quillmoor");
  EXPECT_EQ(ApplicationTitle("app_TESTS"), u"app_tests");
}

TEST(CommandLine, TakesOnlyTheConnectionStringOption) {
  const CommandLine none = ParseCommandLine({"quillmoor"});
  EXPECT_FALSE(none.connectionString);
  EXPECT_TRUE(none.error.isEmpty());
  const CommandLine given = ParseCommandLine({"quillmoor", "--connection-string", "Data Source=h,1;User ID=u"});
  EXPECT_EQ(given.connectionString.value_or(""), u"Data Source=h,1;User ID=u");
  EXPECT_FALSE(ParseCommandLine({"quillmoor", "--connection-string"}).error.isEmpty());
  EXPECT_EQ(ParseCommandLine({"quillmoor", "--verbose"}).error, u"unknown argument: --verbose");
  EXPECT_EQ(ParseCommandLine({"quillmoor", "--help"}).request, CommandLineRequest::Help);
  EXPECT_EQ(ParseCommandLine({"quillmoor", "-h"}).request, CommandLineRequest::Help);
  EXPECT_EQ(ParseCommandLine({"quillmoor", "--connection-string", "x", "--version"}).request,
            CommandLineRequest::Version);
  EXPECT_EQ(given.request, CommandLineRequest::RunWindow);
}

TEST(DesignScale, ChangesNothingAt96DpiWithTahoma) {
  EXPECT_EQ(DesignTextHeight(TahomaFont(11, true)), DesignScale::kDesignTextHeight);
  const DesignScale scale(96, 11, [](int pixels) { return DesignTextHeight(TahomaFont(pixels, true)); });
  EXPECT_EQ(scale.WindowFontPixels(), 11);
  EXPECT_EQ(scale.Scaled(462), 462);
}

TEST(DesignScale, GrowsTheFontWithTheResolutionAndEdgesWithTheTextHeight) {
  int askedPixels = 0;
  const DesignScale scale(120, 11, [&](int pixels) {
    askedPixels = pixels;
    return 16;
  });
  EXPECT_EQ(askedPixels, 14);
  EXPECT_EQ(scale.Scaled(13), 16);
  EXPECT_EQ(scale.Scaled(462), 569);
}

}  // namespace
}  // namespace quillmoor::app
