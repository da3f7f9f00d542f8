// The window's keyboard focus order: one explicit sequence of controls that
// Tab and Shift+Tab walk with wrap-around, and the keys of a focused push
// button (Enter clicks it; the arrow keys move to the previous or next
// control of its own panel).
#pragma once

#include <QObject>
#include <QVector>

class QWidget;

namespace quillmoor::app {

class FocusChain : public QObject {
 public:
  explicit FocusChain(QObject* parent = nullptr) : QObject(parent) {}

  // Adds the next control of the sequence; its panel is its parent widget.
  void Append(QWidget* control);

  // Moves the focus from the control holding it (or the first control when
  // none in the sequence does) to the next or previous one; true when moved.
  bool MoveFocus(QWidget* from, bool forward);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The control after (or before) from among those that pass the filter,
  // wrapping around.
  QWidget* Neighbour(QWidget* from, bool forward, bool samePanelOnly) const;

  QVector<QWidget*> sequence_;
};

}  // namespace quillmoor::app
