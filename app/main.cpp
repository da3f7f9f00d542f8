// quillmoor: builds the window at its design values and runs it until it is
// closed.
#include <cstdio>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Program.h"

namespace {

constexpr int kBadArguments = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace quillmoor::app;
  // Help and the version need no display.
  if (AsksForHelpOrVersion(argc, argv)) qputenv("QT_QPA_PLATFORM", "minimal");
  const bool styleAsked = AsksForStyle(argc, argv);
  Application application(argc, argv);
  const CommandLine commandLine = ParseCommandLine(application.arguments());
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "quillmoor: %s\n%s\n", qPrintable(commandLine.error), kUsage);
    return kBadArguments;
  }
  if (commandLine.request == CommandLineRequest::Help) ShowHelpAndExit();
  if (commandLine.request == CommandLineRequest::Version) {
    std::printf("%s\n", qPrintable(VersionText()));
    return 0;
  }
  UseDesignLook(styleAsked);
  return RunWindow([] { return std::make_unique<quillmoor::TFormQuillmoor>(); }, commandLine.connectionString);
}
