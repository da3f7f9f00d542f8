#include "server/engine/StackRoom.h"

#include <pthread.h>

#include <cstdint>

namespace quillmoor::server {

namespace {

// The lowest usable address of this thread's stack (stacks grow down); 0
// when the system does not say, and then no limit is enforced.
uintptr_t StackLimit() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
  pthread_attr_destroy(&attributes);
  return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

}  // namespace

bool StackNearlyExhausted() {
  thread_local const uintptr_t limit = StackLimit();
  if (limit == 0) return false;
  // The frame's own address: a sanitizer may keep locals elsewhere.
  const auto position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return position < limit + kStackReserve;
}

}  // namespace quillmoor::server
