// The start-up figure's probe program: launched as quillmoor is, loading
// the probe's module in place of the window's.
#include "app/launch/WindowModule.h"

int main(int argc, char** argv) {
  return quillmoor::app::LaunchWindowModule("quillmoor-bench-startup-window.so", argc, argv);
}
