#include "app/launch/FontConfigLoad.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sched.h>
#include <unistd.h>

#include "app/launch/WineTahoma.h"

namespace quillmoor::app {

namespace {

// The functions of fontconfig the load calls, from the library Qt will use.
struct FontConfig {
  decltype(&FcInit) init;
  decltype(&FcFini) fini;
  decltype(&FcPatternBuild) patternBuild;
  decltype(&FcPatternDestroy) patternDestroy;
  decltype(&FcObjectSetBuild) objectSetBuild;
  decltype(&FcObjectSetDestroy) objectSetDestroy;
  decltype(&FcFontList) fontList;
  decltype(&FcFontSetDestroy) fontSetDestroy;
  decltype(&FcConfigAppFontAddFile) appFontAddFile;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Opened as Qt's libraries will open it when the window module loads, which
// then finds it loaded; false when it is not there (Qt then fails as it
// would have).
bool OpenFontConfig(FontConfig& fc) {
  void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
  return library && Find(library, "FcInit", fc.init) && Find(library, "FcFini", fc.fini) &&
         Find(library, "FcPatternBuild", fc.patternBuild) &&
         Find(library, "FcPatternDestroy", fc.patternDestroy) &&
         Find(library, "FcObjectSetBuild", fc.objectSetBuild) &&
         Find(library, "FcObjectSetDestroy", fc.objectSetDestroy) && Find(library, "FcFontList", fc.fontList) &&
         Find(library, "FcFontSetDestroy", fc.fontSetDestroy) &&
         Find(library, "FcConfigAppFontAddFile", fc.appFontAddFile);
}

// Plain data filled in before the thread starts: no guard, no destructor.
FontConfig fontConfig;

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
bool KnowsFamily(const FontConfig& fc, const char* family) {
  FcPattern* pattern = fc.patternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
  FcObjectSet* properties = fc.objectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = pattern && properties ? fc.fontList(nullptr, pattern, properties) : nullptr;
  const bool known = fonts && fonts->nfont > 0;
  if (fonts) fc.fontSetDestroy(fonts);
  if (properties) fc.objectSetDestroy(properties);
  if (pattern) fc.patternDestroy(pattern);
  return known;
}

// The configuration, then the design font where the system has no Tahoma:
// registered here, its files are read beside the libraries' loading too,
// instead of by the window's first request for fonts (InstallDesignFont
// then finds Tahoma among the system's families).
void* LoadConfigurationAndDesignFont(void* functions) {
  const FontConfig& fc = *static_cast<const FontConfig*>(functions);
  if (!fc.init() || KnowsFamily(fc, "Tahoma")) return nullptr;
  for (const char* path : kWineTahomaFiles)
    if (access(path, R_OK) == 0) fc.appFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path));
  return nullptr;
}

}  // namespace

// Linux puts a new thread on its parent's processor and moves it only at its
// next balancing of the load, a few milliseconds later: by then the main
// thread, having shared its processor with the load, would be waiting for
// it. Started off the main thread's processor, the load runs at once on
// another one; the thread ends with the load, and its restriction with it.
// FcInit loads the configuration and the font caches into the process's
// current configuration, which fontconfig installs with an atomic swap; the
// user-interface thread asks fontconfig nothing until Wait has returned, so
// all of it is safe off that thread.
FontConfigLoad::FontConfigLoad() {
  cpu_set_t others = OtherProcessors();
  if (CPU_COUNT(&others) == 0 || !OpenFontConfig(fontConfig)) return;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  started_ = pthread_create(&loader_, &attributes, LoadConfigurationAndDesignFont, &fontConfig) == 0;
  pthread_attr_destroy(&attributes);
  if (started_) finish_ = fontConfig.fini;
}

void FontConfigLoad::Wait() {
  if (started_ && !joined_) pthread_join(loader_, nullptr);
  joined_ = true;
}

void FontConfigLoad::Release() {
  Wait();
  if (finish_) finish_();
  finish_ = nullptr;
}

}  // namespace quillmoor::app
