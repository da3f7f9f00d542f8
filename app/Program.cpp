#include "app/Program.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <cstring>

#include "app/DesignFonts.h"
#include "app/ErrorReport.h"

namespace quillmoor::app {

namespace {

constexpr int kWindowNotBuilt = 1;

void UseClassicStyle(bool styleAsked) {
  if (styleAsked || !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) return;
  if (QStyle* classic = QStyleFactory::create(u"Windows"_qs)) QApplication::setStyle(classic);
}

}  // namespace

// Qt ignores an empty name, and a bare -style at the end; the word after
// -style is its name even when it starts with a dash.
bool AsksForStyle(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr || arg[0] != '-') continue;
    if (arg[1] == '-') ++arg;
    if (std::strncmp(arg, "-style=", 7) == 0) {
      if (arg[7] != '\0') return true;
    } else if (std::strcmp(arg, "-style") == 0 && i + 1 < argc) {
      ++i;
      if (argv[i] != nullptr && argv[i][0] != '\0') return true;
    }
  }
  return false;
}

void UseDesignLook(bool styleAsked) {
  UseClassicStyle(styleAsked);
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
