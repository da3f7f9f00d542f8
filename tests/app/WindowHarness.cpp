#include "WindowHarness.h"

#include <QApplication>
#include <QTest>

#include "app/ErrorReport.h"

namespace quillmoor::test {

WindowHarness::WindowHarness() {
  app::ErrorReport::SetPresenter(
      [this](const QString& caption, const QString& text) { reports_.push_back({caption, text}); });
  form_ = std::make_unique<TFormQuillmoor>();
  form_->show();
  QApplication::setActiveWindow(form_.get());
  (void)QTest::qWaitForWindowActive(form_.get());
  ProcessEvents();
}

WindowHarness::~WindowHarness() {
  form_.reset();
  app::ErrorReport::SetPresenter({});
}

QStringList WindowHarness::ReportTexts() const {
  QStringList texts;
  for (const CapturedReport& report : reports_) texts << report.text;
  return texts;
}

void WindowHarness::Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
  ProcessEvents();
}

void WindowHarness::Key(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form_.get();
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  ProcessEvents();
}

void WindowHarness::ProcessEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void WindowHarness::Destroy() { form_.reset(); }

}  // namespace quillmoor::test
