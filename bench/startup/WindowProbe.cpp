// The start-up figure's subject, the module of its launcher
// (WindowProbeLauncher.cpp): the program's own start-up as the window
// module's entry does it (the application, its style, the design font once
// fontconfig's load is done, the window at its design values), shown,
// painted once and closed, ending with the window's exit code.
#include <memory>

#include "app/Application.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "app/launch/WindowModule.h"
#include "bench/startup/FirstPaint.h"

extern "C" __attribute__((visibility("default"))) int QuillmoorWindowMain(
    int argc, char** argv, quillmoor::app::FontConfigLoad& fontConfigLoad) {
  const bool styleAsked = quillmoor::app::AsksForStyle(argc, argv);
  quillmoor::app::Application application(argc, argv);
  quillmoor::app::UseDesignLook(styleAsked, &fontConfigLoad);
  auto form = std::make_unique<quillmoor::TFormQuillmoor>();
  new quillmoor::bench::CloseAfterFirstPaint(*form);
  form->show();
  const int exitCode = application.exec();
  form.reset();
  return exitCode;
}
