#include "app/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>
#include <algorithm>

#include "app/SpinText.h"

namespace quillmoor::app {

namespace {

constexpr int kArrowButtonWidth = 15;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

}  // namespace

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget* parent)
    : QLineEdit(parent), minimum_(minimum), maximum_(maximum) {
  up_ = MakeArrowButton(Qt::UpArrow, +1);
  down_ = MakeArrowButton(Qt::DownArrow, -1);
  setTextMargins(0, 0, kArrowButtonWidth, 0);
  SetValue(value);
}

// The step happens when the button goes down, then again after the repeat
// delay and at every interval while it is held ("pressed" fires each time).
QToolButton* SpinEdit::MakeArrowButton(Qt::ArrowType arrow, int delta) {
  auto* button = new QToolButton(this);
  button->setArrowType(arrow);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRepeat(true);
  button->setAutoRepeatDelay(kRepeatDelayMs);
  button->setAutoRepeatInterval(kRepeatIntervalMs);
  connect(button, &QToolButton::pressed, this, [this, delta] {
    setFocus(Qt::MouseFocusReason);
    Step(delta);
  });
  return button;
}

std::int32_t SpinEdit::Value() const { return ParseSpinText(text()).value_or(minimum_); }

void SpinEdit::SetValue(std::int64_t value) { setText(QString::number(Clamped(value))); }

void SpinEdit::Step(int delta) { SetValue(static_cast<std::int64_t>(Value()) + delta); }

std::int64_t SpinEdit::Clamped(std::int64_t value) const {
  return std::clamp<std::int64_t>(value, minimum_, maximum_);
}

bool SpinEdit::AcceptsTypedText(const QString& text) const {
  const QChar c = text.front();
  if (c == u'\r' || c == u'\n') return false;  // Enter
  if (c < u' ') return true;                   // the other control characters
  if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-') return true;
  return QString(c) == QLocale().decimalPoint();
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    Step(event->key() == Qt::Key_Up ? +1 : -1);
    return;
  }
  // Delete, the navigation keys and Ctrl shortcuts (control characters:
  // copy, cut, paste) pass; Enter types a character, and is refused.
  const bool types = !event->text().isEmpty() && event->text().front() != QChar(0x7F) &&
                     !(event->modifiers() & Qt::ControlModifier);
  if (types && !AcceptsTypedText(event->text())) {
    QApplication::beep();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// Leaving the box puts a number outside the range back inside it; text that
// is not a number stays as typed.
void SpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (Clamped(Value()) != Value()) SetValue(Value());
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceArrowButtons();
}

// The two buttons share the edit's inner height at its right edge.
void SpinEdit::PlaceArrowButtons() {
  constexpr int kFrame = 2;
  const int inner = height() - 2 * kFrame;
  const int left = width() - kFrame - kArrowButtonWidth;
  up_->setGeometry(left, kFrame, kArrowButtonWidth, inner / 2);
  down_->setGeometry(left, kFrame + inner / 2, kArrowButtonWidth, inner - inner / 2);
}

}  // namespace quillmoor::app
