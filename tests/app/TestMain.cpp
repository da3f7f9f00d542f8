// Runs the window's tests inside the program's own application object, on
// the offscreen platform unless another one is asked for.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/DesignFonts.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quillmoor::app::Application application(argc, argv);
  quillmoor::app::InstallDesignFont();
  return RUN_ALL_TESTS();
}
