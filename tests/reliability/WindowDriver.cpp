#include "tests/reliability/WindowDriver.h"

namespace quillmoor::reliability {

std::chrono::milliseconds WindowDriver::Click(QWidget* widget) {
  const auto started = std::chrono::steady_clock::now();
  harness_.Click(widget);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

QStringList WindowDriver::TakeReports() {
  const auto& reports = harness_.Reports();
  QStringList taken;
  for (; taken_ < reports.size(); ++taken_) taken << reports[taken_].text;
  return taken;
}

std::string WindowDriver::TakeReportText() { return TakeReports().join(u" | "_qs).toStdString(); }

}  // namespace quillmoor::reliability
