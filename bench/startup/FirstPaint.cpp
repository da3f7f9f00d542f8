#include "bench/startup/FirstPaint.h"

#include <QEvent>
#include <QTimer>

namespace quillmoor::bench {

CloseAfterFirstPaint::CloseAfterFirstPaint(QWidget& window) : QObject(&window), window_(window) {
  window.installEventFilter(this);
}

bool CloseAfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Paint && !painted_) {
    painted_ = true;
    // Queued, so that the children's paint in this same flush completes first.
    QTimer::singleShot(0, &window_, [this] { window_.close(); });
  }
  return false;
}

}  // namespace quillmoor::bench
