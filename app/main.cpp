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
  const bool styleAsked = quillmoor::app::AsksForStyle(argc, argv);
  quillmoor::app::Application application(argc, argv);
  const quillmoor::app::CommandLine commandLine = quillmoor::app::ParseCommandLine(application.arguments());
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "quillmoor: %s\nusage: quillmoor [--connection-string TEXT]\n",
                 qPrintable(commandLine.error));
    return kBadArguments;
  }
  quillmoor::app::UseDesignLook(styleAsked);
  return quillmoor::app::RunWindow([] { return std::make_unique<quillmoor::TFormQuillmoor>(); },
                                   commandLine.connectionString);
}
