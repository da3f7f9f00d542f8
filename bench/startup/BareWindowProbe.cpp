// The baseline of the start-up figure: a bare Qt window of the program's
// client size, shown, painted once and closed. Built a second time with
// QUILLMOOR_PROBE_DESIGN_TEXTS, it also shows the two design texts of the
// Add Record panel in one label, which makes Qt load its fonts and find a
// fallback font for the Chinese text: what any window showing them pays.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "bench/startup/FirstPaint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Quillmoor");
  window.resize(462, 603);
#ifdef QUILLMOOR_PROBE_DESIGN_TEXTS
  auto* label = new QLabel(QString::fromUtf16(u"\u041A\u0410\u0422"
                                              u"A"
                                              u"\u041B\u041E\u0413\u0418, \u0416\u0423\u0420\u041D\u0410\u041B\u042B "
                                              u"\u7A0E\u52A1\u4EE3\u7406"),
                           &window);
  label->move(24, 24);
#endif
  new quillmoor::bench::CloseAfterFirstPaint(window);
  window.show();
  return application.exec();
}
