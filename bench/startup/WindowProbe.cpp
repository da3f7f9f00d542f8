// The start-up figure's subject: the program's own start-up (as its main
// does it: the application, its style, the design font, the window at its
// design values), shown, painted once and closed, ending with the window's
// exit code.
#include <memory>

#include "app/Application.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "bench/startup/FirstPaint.h"

int main(int argc, char** argv) {
  const bool styleAsked = quillmoor::app::AsksForStyle(argc, argv);
  quillmoor::app::Application application(argc, argv);
  quillmoor::app::UseDesignLook(styleAsked);
  auto form = std::make_unique<quillmoor::TFormQuillmoor>();
  new quillmoor::bench::CloseAfterFirstPaint(*form);
  form->show();
  const int exitCode = application.exec();
  form.reset();
  return exitCode;
}
