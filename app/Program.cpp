#include "app/Program.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>

#include "app/ErrorReport.h"

namespace quillmoor::app {

namespace {

constexpr int kWindowNotBuilt = 1;

}  // namespace

void UseClassicStyle(const QStringList& arguments) {
  if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") || arguments.contains(u"-style"_qs)) return;
  if (QStyle* classic = QStyleFactory::create(u"Windows"_qs)) QApplication::setStyle(classic);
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
