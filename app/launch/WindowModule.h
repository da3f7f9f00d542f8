// The program in two parts: a small launcher executable, and the window
// with Qt as a module the launcher loads once fontconfig's load is under
// way (see FontConfigLoad). Loading and relocating Qt's libraries takes about
// as long as that load; linked into the executable, they would all be loaded
// before main could start anything beside them. The launcher links nothing
// but the C library: every object in the executable's global scope is
// searched first for each of the symbols Qt's libraries bind as the module
// loads, so each library linked into it would make all of those lookups
// longer (fontconfig and its seven libraries cost about 3 million
// instructions of lookups there).
#pragma once

#include "app/launch/FontConfigLoad.h"

namespace quillmoor::app {

// The module's entry point, which the launcher looks up by this name: the
// program's main from there on, returning its exit code. It waits for
// fontConfigLoad before Qt first asks fontconfig for anything, and before
// any path that ends the process.
inline constexpr const char* kWindowModuleEntry = "QuillmoorWindowMain";
extern "C" {
using WindowModuleEntry = int(int argc, char** argv, FontConfigLoad& fontConfigLoad);
}

// Starts the load of fontconfig's configuration, loads moduleFileName from
// the program's module folder (lib/quillmoor beside the executable's bin)
// and runs its entry. Exit code 1, with the reason on standard error, when
// the module cannot be loaded.
int LaunchWindowModule(const char* moduleFileName, int argc, char** argv);

}  // namespace quillmoor::app
