#include "app/FocusChain.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

namespace quillmoor::app {

namespace {

bool CanTakeFocus(const QWidget* control) { return control->isEnabled() && control->isVisibleTo(control->window()); }

}  // namespace

void FocusChain::Append(QWidget* control) {
  sequence_.append(control);
  if (qobject_cast<QAbstractButton*>(control)) control->installEventFilter(this);
}

QWidget* FocusChain::Neighbour(QWidget* from, bool forward, bool samePanelOnly) const {
  const qsizetype count = sequence_.size();
  qsizetype start = sequence_.indexOf(from);
  if (start < 0) start = forward ? count - 1 : 0;
  for (qsizetype step = 1; step <= count; ++step) {
    QWidget* candidate = sequence_[(start + (forward ? step : count - step)) % count];
    if (samePanelOnly && candidate->parentWidget() != from->parentWidget()) continue;
    if (CanTakeFocus(candidate)) return candidate;
  }
  return nullptr;
}

bool FocusChain::MoveFocus(QWidget* from, bool forward) {
  QWidget* target = Neighbour(from, forward, false);
  if (!target) return false;
  target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool FocusChain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* button = static_cast<QAbstractButton*>(watched);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      button->click();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (QWidget* target = Neighbour(button, key == Qt::Key_Right || key == Qt::Key_Down, true))
        target->setFocus(Qt::OtherFocusReason);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace quillmoor::app
