#include "app/HeapPolicy.h"

#include <malloc.h>

#include <QAbstractEventDispatcher>
#include <algorithm>

namespace quillmoor::app {

namespace {

std::size_t FreeHeapBytes() { return mallinfo2().fordblks; }

}  // namespace

// Blocks of a megabyte or more get mappings of their own, freed back to the
// system as they are freed. Otherwise the C library raises that threshold
// after the first large block is freed, and the transient buffers of a large
// Get DataSet (the fetch's growing arrays, the memo's text on its way in)
// then stay in the heap as resident memory after the click. Up to 16 MiB of
// freed heap at the heap's end is kept instead of being given back at once.
// A row store is made of blocks smaller than a megabyte, so the next Get
// DataSet's row store takes the pages of the one before, which it frees
// first.
HeapPolicy::HeapPolicy(QAbstractEventDispatcher* dispatcher) {
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
  lowestFreeSinceRelease_ = FreeHeapBytes();
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { GiveBackFreedHeap(); });
}

// The C library gives back only the free end of the heap: the blocks of a
// large row store freed below a block still in use (when a small table
// follows a large one) would stay resident for good. Once the program waits
// for its user, a Get DataSet has taken what it reuses, so more than the
// kept amount freed since the last release is given back, wherever it lies.
void HeapPolicy::GiveBackFreedHeap() {
  const std::size_t freeBytes = FreeHeapBytes();
  if (freeBytes <= lowestFreeSinceRelease_ + kKeptFreeHeapBytes) {
    lowestFreeSinceRelease_ = std::min(lowestFreeSinceRelease_, freeBytes);
    return;
  }
  malloc_trim(kKeptFreeHeapBytes);
  lowestFreeSinceRelease_ = FreeHeapBytes();
}

}  // namespace quillmoor::app
