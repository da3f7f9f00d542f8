// A freshly built window for one test, shown and active, with the error
// report captured instead of shown.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "QStringPrinter.h"
#include "app/Unit1.h"

class QWidget;

namespace quillmoor::test {

struct CapturedReport {
  QString caption;
  QString text;
};

class WindowHarness {
 public:
  WindowHarness();
  ~WindowHarness();

  TFormQuillmoor& Form() { return *form_; }
  const std::vector<CapturedReport>& Reports() const { return reports_; }
  QStringList ReportTexts() const;

  // Real mouse click in the middle of a widget, then pending events.
  void Click(QWidget* widget);
  // Real key press and release on the widget holding the focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Lets queued work (the grid catching up, the memo's lines) happen.
  static void ProcessEvents();
  // Destroys the window now (as closing it at the end of the run does).
  void Destroy();

 private:
  std::unique_ptr<TFormQuillmoor> form_;
  std::vector<CapturedReport> reports_;
};

}  // namespace quillmoor::test
