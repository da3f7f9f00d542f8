// quillmoor: builds the window at its design values and runs it until it is
// closed.
#include <QStyleFactory>
#include <cstdio>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DesignFonts.h"
#include "app/Program.h"

namespace {

constexpr int kBadArguments = 2;

}  // namespace

int main(int argc, char** argv) {
  quillmoor::app::Application application(argc, argv);
  const quillmoor::app::CommandLine commandLine = quillmoor::app::ParseCommandLine(application.arguments());
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "quillmoor: %s\nusage: quillmoor [--connection-string TEXT]\n",
                 qPrintable(commandLine.error));
    return kBadArguments;
  }
  // The classic Windows look (captions on the panels' frames, raised buttons
  // on the button face) unless a style was asked for with Qt's own options.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") && !application.arguments().contains(u"-style"_qs))
    if (QStyle* classic = QStyleFactory::create(u"Windows"_qs)) QApplication::setStyle(classic);
  quillmoor::app::EnsureTahoma();
  return quillmoor::app::RunWindow([] { return std::make_unique<quillmoor::TFormQuillmoor>(); },
                                   commandLine.connectionString);
}
