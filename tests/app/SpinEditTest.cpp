// The size box: how its text reads as a number, what typing it accepts, and
// where the arrows, the keys and leaving it clamp the value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/SpinEdit.h"
#include "app/SpinText.h"
#include "QStringPrinter.h"

namespace quillmoor::app {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::int32_t> value;
};

TEST(ParseSpinText, ReadsDecimalAndHexadecimal32BitIntegers) {
  const ParseCase cases[] = {
      {"5", 5},
      {"   42", 42},
      {"+7", 7},
      {"-3", -3},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
      {"007", 7},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseSpinText(QString::fromLatin1(c.text)), c.value) << c.text;
}

class SpinEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    other = new QLineEdit(&window);
    other->move(0, 40);
    spin = new SpinEdit(2, 100, 5, &window);
    spin->setGeometry(0, 0, 65, 22);
    window.show();
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    spin->setFocus();
  }
  void Retype(const QString& text) {
    spin->selectAll();
    QTest::keyClicks(spin, text);
  }
  QToolButton* Arrow(Qt::ArrowType arrow) {
    for (QToolButton* button : spin->findChildren<QToolButton*>())
      if (button->arrowType() == arrow) return button;
    return nullptr;
  }

  QWidget window;
  QLineEdit* other;
  SpinEdit* spin;
};

TEST_F(SpinEditTest, StartsAtItsDesignValue) {
  EXPECT_EQ(spin->text(), u"5");
  EXPECT_EQ(spin->Value(), 5);
}

TEST_F(SpinEditTest, TypingKeepsOnlyDigitsSignsAndTheDecimalSeparator) {
  const QString separator = QLocale().decimalPoint();
  Retype("1a2 b+x-3" + separator + "$");
  EXPECT_EQ(spin->text(), "12+-3" + separator);
  QTest::keyClick(spin, Qt::Key_Return);
  QTest::keyClick(spin, Qt::Key_Enter);
  EXPECT_EQ(spin->text(), "12+-3" + separator);
  QTest::keyClick(spin, Qt::Key_Backspace);
  EXPECT_EQ(spin->text(), u"12+-3");
}

TEST_F(SpinEditTest, PastedTextIsNotFiltered) {
  QApplication::clipboard()->setText(QStringLiteral("$1F"));
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(spin->text(), u"$1F");
  EXPECT_EQ(spin->Value(), 31);
}

struct StepCase {
  const char* text;
  int key;
  const char* after;
};

TEST_F(SpinEditTest, UpAndDownStepFromTheReadValueAndClamp) {
  const StepCase cases[] = {
      {"5", Qt::Key_Up, "6"},       {"5", Qt::Key_Down, "4"},   {"100", Qt::Key_Up, "100"},
      {"2", Qt::Key_Down, "2"},     {"500", Qt::Key_Down, "100"}, {"-7", Qt::Key_Up, "2"},
      {"", Qt::Key_Up, "3"},        {"x", Qt::Key_Down, "2"},   {"2147483647", Qt::Key_Up, "100"},
      {"$10", Qt::Key_Up, "17"},
  };
  for (const StepCase& c : cases) {
    spin->setText(QString::fromLatin1(c.text));
    QTest::keyClick(spin, static_cast<Qt::Key>(c.key));
    EXPECT_EQ(spin->text(), QString::fromLatin1(c.after)) << c.text;
  }
}

TEST_F(SpinEditTest, ArrowButtonsStepWhenPressedAndRepeatWhileHeld) {
  QToolButton* up = Arrow(Qt::UpArrow);
  QToolButton* down = Arrow(Qt::DownArrow);
  ASSERT_TRUE(up && down);
  QTest::mousePress(up, Qt::LeftButton);
  EXPECT_EQ(spin->text(), u"6");
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_EQ(spin->text(), u"6");
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(spin->text(), u"4");
  EXPECT_TRUE(up->autoRepeat());
  EXPECT_EQ(up->autoRepeatDelay(), 400);
  EXPECT_EQ(up->autoRepeatInterval(), 100);
  EXPECT_EQ(up->focusPolicy(), Qt::NoFocus);
}

struct FocusLossCase {
  const char* typed;
  const char* shown;
  int value;
};

TEST_F(SpinEditTest, LeavingTheBoxClampsNumbersAndKeepsOtherText) {
  const FocusLossCase cases[] = {
      {"500", "100", 100}, {"-5", "2", 2}, {"1", "2", 2}, {"50", "50", 50}, {"", "", 2}, {"+-", "+-", 2},
  };
  for (const FocusLossCase& c : cases) {
    spin->setFocus();
    Retype(QString::fromLatin1(c.typed));
    if (!*c.typed) QTest::keyClick(spin, Qt::Key_Backspace);
    other->setFocus();
    EXPECT_EQ(spin->text(), QString::fromLatin1(c.shown)) << c.typed;
    EXPECT_EQ(spin->Value(), c.value) << c.typed;
  }
}

}  // namespace
}  // namespace quillmoor::app
