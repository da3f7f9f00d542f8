// Fontconfig's configuration, loaded on a thread of its own while the
// program's libraries load and Qt starts.
#pragma once

#include <pthread.h>

namespace quillmoor::app {

// The first request for a font makes fontconfig read and parse every file
// of its XML configuration: about a quarter of the time from the program's
// start to its window's first paint, and all of it before the first control
// can be made. Made first thing in the launcher, this object starts that
// load (FcInit, then the design font's files where fontconfig has no
// Tahoma) on a thread of its own, so that it runs on another processor
// while the main thread loads and relocates Qt's libraries and Qt starts its
// platform. Qt must not ask fontconfig for anything before Wait has
// returned: a first request racing the load would parse the configuration a
// second time and throw one copy away. Where the process may use only one
// processor there is nothing to run beside, and Qt loads the configuration
// itself when it first needs it.
//
// The launcher links nothing but the C library (see WindowModule.h), so
// fontconfig is opened here, and the thread is a POSIX one.
class FontConfigLoad {
 public:
  FontConfigLoad();
  FontConfigLoad(const FontConfigLoad&) = delete;
  FontConfigLoad& operator=(const FontConfigLoad&) = delete;
  // Waits for the load if nobody has.
  ~FontConfigLoad() { Wait(); }

  // Returns once the configuration is loaded (or failed to load, which
  // Qt's own first request then reports as it would have).
  void Wait();

  // For a run that ends without the window (help, the version, a refused
  // command line): waits for the load, then frees what it loaded, which Qt's
  // font database otherwise frees at the window's end, so that nothing of
  // it outlives the run.
  void Release();

 private:
  // The launcher and the window module each have their own copy of this
  // class's code (the module calls Wait and Release on the launcher's
  // object), so the object carries all they share.
  pthread_t loader_{};
  bool started_ = false;
  bool joined_ = false;
  void (*finish_)() = nullptr;  // FcFini, once the load has started
};

}  // namespace quillmoor::app
