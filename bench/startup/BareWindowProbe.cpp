// The baseline of the start-up figure: a bare Qt window of the program's
// client size, shown, painted once and closed.
#include <QApplication>
#include <QWidget>

#include "bench/startup/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Quillmoor");
  window.resize(462, 603);
  new quillmoor::bench::CloseAfterFirstPaint(window);
  window.show();
  return application.exec();
}
