// The program's window for one test: shown, with the error report captured
// instead of shown, and clicks timed, since a click runs its whole action.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>

#include "app/Unit1.h"

class QWidget;

namespace quillmoor::reliability {

class WindowDriver {
 public:
  WindowDriver();
  ~WindowDriver();

  TFormQuillmoor& Form() { return *form_; }
  // A real mouse click, then pending events; returns how long the window
  // was busy with it.
  std::chrono::milliseconds Click(QWidget* widget);
  // The error reports shown since the last call.
  QStringList TakeReports();
  // The same, as one UTF-8 text for test messages (empty when none).
  std::string TakeReportText();

 private:
  std::unique_ptr<TFormQuillmoor> form_;
  QStringList reports_;
};

}  // namespace quillmoor::reliability
