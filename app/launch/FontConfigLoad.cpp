#include "app/launch/FontConfigLoad.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "app/launch/WineTahoma.h"

namespace quillmoor::app {

namespace {

// The processors this process may use, without the one the calling thread
// runs on; empty when there is no other.
cpu_set_t OtherProcessors() {
  cpu_set_t others;
  CPU_ZERO(&others);
  cpu_set_t allowed;
  const int current = sched_getcpu();
  if (current < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(current, &allowed))
    return others;
  CPU_CLR(current, &allowed);
  return allowed;
}

// Whether fontconfig lists a font of the family, as Qt's families will.
bool KnowsFamily(const char* family) {
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
  FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = pattern && properties ? FcFontList(nullptr, pattern, properties) : nullptr;
  const bool known = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  if (properties) FcObjectSetDestroy(properties);
  if (pattern) FcPatternDestroy(pattern);
  return known;
}

// The configuration, then the design font where the system has no Tahoma:
// registered here, its files are read beside the libraries' loading too,
// instead of by the window's first request for fonts (InstallDesignFont
// then finds Tahoma among the system's families).
void LoadConfigurationAndDesignFont() {
  if (!FcInit() || KnowsFamily("Tahoma")) return;
  for (const char* path : kWineTahomaFiles)
    if (access(path, R_OK) == 0) FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
}

}  // namespace

// Linux puts a new thread on its parent's processor and moves it only at its
// next balancing of the load, a few milliseconds later: by then the main
// thread, having shared its processor with the load, would be waiting for
// it. Kept off the main thread's processor, the load starts at once on
// another one; the thread ends with the load, and its restriction with it.
// FcInit loads the configuration and the font caches into the process's
// current configuration, which fontconfig installs with an atomic swap; the
// user-interface thread asks fontconfig nothing until Wait has returned, so
// all of it is safe off that thread.
FontConfigLoad::FontConfigLoad() {
  const cpu_set_t others = OtherProcessors();
  if (CPU_COUNT(&others) == 0) return;
  loader_ = std::jthread(LoadConfigurationAndDesignFont);
  pthread_setaffinity_np(loader_.native_handle(), sizeof others, &others);
}

void FontConfigLoad::Wait() {
  if (loader_.joinable()) loader_.join();
}

}  // namespace quillmoor::app
