#include "tests/reliability/WindowDriver.h"

#include <QApplication>
#include <QTest>

#include "app/ErrorReport.h"

namespace quillmoor::reliability {

WindowDriver::WindowDriver() {
  app::ErrorReport::SetPresenter([this](const QString&, const QString& text) { reports_ << text; });
  form_ = std::make_unique<TFormQuillmoor>();
  form_->show();
  QApplication::setActiveWindow(form_.get());
  (void)QTest::qWaitForWindowActive(form_.get());
}

WindowDriver::~WindowDriver() {
  form_.reset();
  app::ErrorReport::SetPresenter({});
}

std::chrono::milliseconds WindowDriver::Click(QWidget* widget) {
  const auto started = std::chrono::steady_clock::now();
  QTest::mouseClick(widget, Qt::LeftButton);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

QStringList WindowDriver::TakeReports() {
  QStringList taken;
  taken.swap(reports_);
  return taken;
}

std::string WindowDriver::TakeReportText() { return TakeReports().join(u" | "_qs).toStdString(); }

}  // namespace quillmoor::reliability
