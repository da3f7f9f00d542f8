#include "app/Application.h"

#include <malloc.h>

#include "app/ErrorReport.h"

namespace quillmoor::app {

namespace {

constexpr int kMappedBlockBytes = 1 << 20;

}  // namespace

// Blocks of a megabyte or more get mappings of their own, freed back to the
// system as they are freed. Otherwise the C library raises that threshold
// after the first large block is freed, and the transient buffers of a large
// Get DataSet (the fetch's growing arrays, the memo's text on its way in)
// then stay in the heap as resident memory after the click.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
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
