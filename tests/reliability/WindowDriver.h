// The program's window for one test: shown, with the error report captured
// instead of shown, and clicks timed, since a click runs its whole action.
#pragma once

#include <QStringList>
#include <chrono>
#include <cstddef>
#include <string>

#include "tests/app/WindowHarness.h"

class QWidget;

namespace quillmoor::reliability {

class WindowDriver {
 public:
  TFormQuillmoor& Form() { return harness_.Form(); }
  // A real mouse click, then pending events; returns how long the window
  // was busy with it.
  std::chrono::milliseconds Click(QWidget* widget);
  // The error reports shown since the last call.
  QStringList TakeReports();
  // The same, as one UTF-8 text for test messages (empty when none).
  std::string TakeReportText();

 private:
  test::WindowHarness harness_;
  std::size_t taken_ = 0;
};

}  // namespace quillmoor::reliability
