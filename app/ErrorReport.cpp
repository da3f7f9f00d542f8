#include "app/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "app/ApplicationTitle.h"
#include "data/DataError.h"

namespace quillmoor::app {

namespace {

ErrorReport::Presenter& CurrentPresenter() {
  static ErrorReport::Presenter presenter;
  return presenter;
}

void ShowMessageBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void Show(const QString& caption, const QString& text) {
  if (CurrentPresenter())
    CurrentPresenter()(caption, text);
  else
    ShowMessageBox(caption, text);
}

// Restores the normal cursor even when the handler throws.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

QString ReportText(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') return message + u'.';
  return message;
}

QString MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr()) {
      QString inner = MessageOf(nested->nested_ptr());
      if (!inner.isEmpty()) return inner;
    }
    if (auto* dataError = dynamic_cast<const data::DataError*>(&e)) return dataError->message();
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unexpected error of an unknown kind");
  }
}

void ErrorReport::SetPresenter(Presenter presenter) { CurrentPresenter() = std::move(presenter); }

void ErrorReport::Report(const std::exception_ptr& error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  try {
    std::rethrow_exception(error);
  } catch (const Abort&) {
    return;
  } catch (...) {
  }
  Show(ApplicationTitle(QCoreApplication::applicationFilePath()), ReportText(MessageOf(error)));
}

void ErrorReport::ReportFatal(const std::exception_ptr& error) {
  Show(QStringLiteral("Application Error"), ReportText(MessageOf(error)));
}

void ErrorReport::Guard(const std::function<void()>& handler) {
  std::exception_ptr error;
  {
    BusyCursor busy;
    try {
      handler();
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (error) Report(error);
}

}  // namespace quillmoor::app
