#include "app/Program.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>

#include "app/DesignFonts.h"
#include "app/ErrorReport.h"
#include "app/QtOptions.h"

namespace quillmoor::app {

namespace {

constexpr int kWindowNotBuilt = 1;

void UseClassicStyle(bool styleAsked) {
  if (styleAsked || !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) return;
  if (QStyle* classic = QStyleFactory::create(u"Windows"_qs)) QApplication::setStyle(classic);
}

}  // namespace

bool AsksForStyle(int argc, const char* const* argv) {
  return TakeQtOptions(RawArguments(argc, argv), qEnvironmentVariable("QT_QPA_PLATFORM")).styleAsked;
}

void UseDesignLook(bool styleAsked, FontConfigLoad* fontConfigLoad) {
  UseClassicStyle(styleAsked);
  if (fontConfigLoad) fontConfigLoad->Wait();
  InstallDesignFont();
}

int RunWindow(const WindowBuilder& buildWindow, const std::optional<QString>& connectionString) {
  std::unique_ptr<TFormQuillmoor> form;
  try {
    form = buildWindow();
  } catch (...) {
    ErrorReport::ReportFatal(std::current_exception());
    return kWindowNotBuilt;
  }
  if (connectionString) {
    form->Edit1->setText(*connectionString);
    form->Edit1->setCursorPosition(0);
  }
  form->show();
  const int exitCode = QApplication::exec();
  form.reset();
  return exitCode;
}

}  // namespace quillmoor::app
