#include "app/launch/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quillmoor::app {

namespace {

constexpr int kNotLoaded = 1;

// The folder of the running executable, with its final slash; empty when
// the system does not say.
std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

// Lazy binding, as for the libraries linked into an executable; the
// module's symbols stay its own. It is never unloaded: Qt's libraries run
// their destructors at the process's exit.
int LaunchWindowModule(const char* moduleFileName, int argc, char** argv) {
  FontConfigLoad fontConfigLoad;
  const std::string module = ExecutableFolder() + QUILLMOOR_MODULE_FOLDER + "/" + moduleFileName;
  void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  void* entry = handle ? dlsym(handle, kWindowModuleEntry) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "%s: cannot load the window: %s\n", argc > 0 ? argv[0] : "quillmoor", dlerror());
    return kNotLoaded;
  }
  return reinterpret_cast<WindowModuleEntry*>(entry)(argc, argv, fontConfigLoad);
}

}  // namespace quillmoor::app
