// quillmoor: builds the window at its design values and runs it until it is
// closed.
#include <QLineEdit>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DesignFonts.h"
#include "app/ErrorReport.h"
#include "app/Unit1.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kWindowNotBuilt = 1;

void ShowFatalError(const std::exception_ptr& error) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                  quillmoor::app::ReportText(quillmoor::app::MessageOf(error)), QMessageBox::Ok);
  box.exec();
}

}  // namespace

int main(int argc, char** argv) {
  quillmoor::app::Application application(argc, argv);
  const quillmoor::app::CommandLine commandLine = quillmoor::app::ParseCommandLine(application.arguments());
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "quillmoor: %s\nusage: quillmoor [--connection-string TEXT]\n",
                 qPrintable(commandLine.error));
    return kBadArguments;
  }
  quillmoor::app::EnsureTahoma();

  std::unique_ptr<quillmoor::TFormQuillmoor> form;
  try {
    form = std::make_unique<quillmoor::TFormQuillmoor>();
  } catch (...) {
    ShowFatalError(std::current_exception());
    return kWindowNotBuilt;
  }
  if (commandLine.connectionString) {
    form->Edit1->setText(*commandLine.connectionString);
    form->Edit1->setCursorPosition(0);
  }
  form->show();
  const int exitCode = application.exec();
  form.reset();
  return exitCode;
}
