#include "app/Application.h"

#include "app/ErrorReport.h"

namespace quillmoor::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv), heapPolicy_(eventDispatcher()) {}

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
