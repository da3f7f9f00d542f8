#include "app/Application.h"

#include <malloc.h>

#include "app/ErrorReport.h"

namespace quillmoor::app {

namespace {

constexpr int kMappedBlockBytes = 1 << 20;
constexpr int kKeptFreeHeapBytes = 16 << 20;

}  // namespace

// Blocks of a megabyte or more get mappings of their own, freed back to the
// system as they are freed. Otherwise the C library raises that threshold
// after the first large block is freed, and the transient buffers of a large
// Get DataSet (the fetch's growing arrays, the memo's text on its way in)
// then stay in the heap as resident memory after the click. Up to 16 MiB of
// freed heap is kept instead of being given back at once: the next Get
// DataSet's row store then takes the pages of the one before (a row store
// is made of blocks smaller than a megabyte) instead of touching fresh ones.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
}

// The window's handlers run under ErrorReport::Guard; this catches whatever
// else escapes an event so that the window stays usable.
bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ErrorReport::Report(std::current_exception());
    return true;
  }
}

}  // namespace quillmoor::app
