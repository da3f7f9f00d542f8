// The window module's entry: builds the window at its design values and runs
// it until it is closed.
#include <cstdio>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/QtOptions.h"
#include "app/launch/WindowModule.h"

namespace {

constexpr int kBadArguments = 2;

}  // namespace

// The command line is read before Qt starts its platform: refusing it, help
// and the version need no display. Those end the process without the
// window, so they first let fontconfig's load end and free what it loaded.
extern "C" __attribute__((visibility("default"))) int QuillmoorWindowMain(
    int argc, char** argv, quillmoor::app::FontConfigLoad& fontConfigLoad) {
  using namespace quillmoor::app;
  const CommandLine commandLine = ReadCommandLine(RawArguments(argc, argv), qEnvironmentVariable("QT_QPA_PLATFORM"));
  if (!commandLine.error.isEmpty() || commandLine.request != CommandLineRequest::RunWindow) fontConfigLoad.Release();
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "quillmoor: %s\n%s\n", qPrintable(commandLine.error), kUsage);
    return kBadArguments;
  }
  if (commandLine.request == CommandLineRequest::Help) ShowHelpAndExit(argv[0]);
  if (commandLine.request == CommandLineRequest::Version) {
    std::printf("%s\n", qPrintable(VersionText()));
    return 0;
  }
  Application application(argc, argv);
  UseDesignLook(commandLine.styleAsked, &fontConfigLoad);
  return RunWindow([] { return std::make_unique<quillmoor::TFormQuillmoor>(); }, commandLine.connectionString);
}
