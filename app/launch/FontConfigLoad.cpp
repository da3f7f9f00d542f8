#include "app/launch/FontConfigLoad.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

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

}  // namespace

// Linux puts a new thread on its parent's processor and moves it only at its
// next balancing of the load, a few milliseconds later: by then the main
// thread, having shared its processor with the load, would be waiting for
// it. Kept off the main thread's processor, the load starts at once on
// another one; the thread ends with the load, and its restriction with it.
// FcInit only loads the configuration and the font caches into the
// process's current configuration, which fontconfig installs with an atomic
// swap, so it is safe off the user-interface thread.
FontConfigLoad::FontConfigLoad() {
  const cpu_set_t others = OtherProcessors();
  if (CPU_COUNT(&others) == 0) return;
  loader_ = std::jthread([] { FcInit(); });
  pthread_setaffinity_np(loader_.native_handle(), sizeof others, &others);
}

void FontConfigLoad::Wait() {
  if (loader_.joinable()) loader_.join();
}

}  // namespace quillmoor::app
