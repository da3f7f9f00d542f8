// The application object: a QApplication whose event dispatch reports any
// error that escapes an event handler instead of ending the program, and
// whose heap follows the program's HeapPolicy.
#pragma once

#include <QApplication>

#include "app/HeapPolicy.h"

namespace quillmoor::app {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  HeapPolicy heapPolicy_;
};

}  // namespace quillmoor::app
