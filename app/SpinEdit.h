// An integer spin edit: a single-line edit with two arrow buttons at its
// right edge. Its value is read from its text on demand, and only the arrow
// buttons, the Up and Down keys and leaving the box clamp it to its range.
#pragma once

#include <QLineEdit>
#include <cstdint>

class QToolButton;

namespace quillmoor::app {

class SpinEdit : public QLineEdit {
 public:
  SpinEdit(int minimum, int maximum, int value, QWidget* parent = nullptr);

  // The text as a 32-bit integer; the minimum when it is not one. Never
  // clamped.
  std::int32_t Value() const;
  // Clamps to the range and writes the number back as decimal text.
  void SetValue(std::int64_t value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* MakeArrowButton(Qt::ArrowType arrow, int delta);
  // Adds delta to the value, clamped; what the arrows do.
  void Step(int delta);
  // Digits, signs, the decimal separator and control characters other than
  // Enter; anything else typed is refused with a beep.
  bool AcceptsTypedText(const QString& text) const;
  std::int64_t Clamped(std::int64_t value) const;
  void PlaceArrowButtons();

  int minimum_;
  int maximum_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace quillmoor::app
