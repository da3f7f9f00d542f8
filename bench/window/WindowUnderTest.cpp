#include "bench/window/WindowUnderTest.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

#include "app/ErrorReport.h"
#include "app/Memo.h"
#include "app/Unit1.h"

namespace quillmoor::bench {

namespace {

QString& LastReport() {
  static QString text;
  return text;
}

}  // namespace

void SettleEventLoop() {
  // A flush of the memo posts layout and update requests of its own, so go
  // round until a pass finds nothing to do (bounded, as a caret's blink
  // timer may fire meanwhile).
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int pass = 0; pass < 100; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!dispatcher->processEvents(QEventLoop::AllEvents)) return;
  }
}

WindowUnderTest::WindowUnderTest(const QString& connectionString) {
  app::ErrorReport::SetPresenter([](const QString&, const QString& text) { LastReport() = text; });
  form_ = std::make_unique<TFormQuillmoor>();
  form_->Edit1->setText(connectionString);
  form_->show();
  SettleEventLoop();
}

WindowUnderTest::~WindowUnderTest() {
  form_.reset();
  app::ErrorReport::SetPresenter({});
}

void WindowUnderTest::SetDatabase(const QString& name) { form_->EditDatabaseName->setText(name); }

void WindowUnderTest::ClickGetDataSet() { ClickAndSettle(form_->ButtonGetDataSet); }

void WindowUnderTest::ClickAddRecord() { ClickAndSettle(form_->ButtonAddRecord); }

void WindowUnderTest::ClickAndSettle(QPushButton* button) {
  LastReport().clear();
  button->click();
  SettleEventLoop();
  if (!LastReport().isEmpty()) throw std::runtime_error("the window reported: " + LastReport().toStdString());
}

int WindowUnderTest::QueryRows() const { return form_->ADOQuery1->RecordCount(); }

// The memo ends every line with a line break.
int WindowUnderTest::MemoLines() { return static_cast<int>(form_->Memo1->Text().count(u'\n')); }

}  // namespace quillmoor::bench
