// Ends a start-up probe at its window's first complete paint.
#pragma once

#include <QObject>
#include <QWidget>

namespace quillmoor::bench {

// Watches window; once its first paint has been delivered (the whole tree is
// painted within the same backing-store flush), closes it from the event loop
// so that the program ends the way a user's close ends it.
class CloseAfterFirstPaint : public QObject {
 public:
  explicit CloseAfterFirstPaint(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  bool painted_ = false;
};

}  // namespace quillmoor::bench
