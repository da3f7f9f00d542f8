// quillmoor: the launcher; the window is the module it loads
// (app/WindowMain.cpp).
#include "app/launch/WindowModule.h"

int main(int argc, char** argv) { return quillmoor::app::LaunchWindowModule("quillmoor-window.so", argc, argv); }
