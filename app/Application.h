// The application object: a QApplication whose event dispatch reports any
// error that escapes an event handler instead of ending the program.
#pragma once

#include <QApplication>

namespace quillmoor::app {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillmoor::app
