#include "app/launch/WindowModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace quillmoor::app {

namespace {

constexpr int kNotLoaded = 1;

// A run that cannot show the window ends as one that shows help does: what
// fontconfig's load made is freed first, since no font database of Qt's will.
int NotLoaded(FontConfigLoad& fontConfigLoad) {
  fontConfigLoad.Release();
  return kNotLoaded;
}

// The module's path: the running executable's folder, the module folder
// relative to it, the file name; false when it does not fit or the system
// does not say where the executable is.
bool ModulePath(const char* moduleFileName, char (&path)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return false;
  path[length] = '\0';
  char* folderEnd = std::strrchr(path, '/');
  if (!folderEnd) return false;
  folderEnd[1] = '\0';
  return std::snprintf(folderEnd + 1, sizeof path - (folderEnd + 1 - path), "%s/%s", QUILLMOOR_MODULE_FOLDER,
                       moduleFileName) < static_cast<int>(sizeof path - (folderEnd + 1 - path));
}

}  // namespace

// Lazy binding, as for the libraries linked into an executable; the
// module's symbols stay its own. It is never unloaded: Qt's libraries run
// their destructors at the process's exit.
int LaunchWindowModule(const char* moduleFileName, int argc, char** argv) {
  FontConfigLoad fontConfigLoad;
  char module[PATH_MAX];
  if (!ModulePath(moduleFileName, module)) {
    std::fprintf(stderr, "%s: cannot find the folder of the window's module %s\n", argc > 0 ? argv[0] : "quillmoor",
                 moduleFileName);
    return NotLoaded(fontConfigLoad);
  }
  void* handle = dlopen(module, RTLD_LAZY | RTLD_LOCAL);
  void* entry = handle ? dlsym(handle, kWindowModuleEntry) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "%s: cannot load the window: %s\n", argc > 0 ? argv[0] : "quillmoor", dlerror());
    return NotLoaded(fontConfigLoad);
  }
  return reinterpret_cast<WindowModuleEntry*>(entry)(argc, argv, fontConfigLoad);
}

}  // namespace quillmoor::app
