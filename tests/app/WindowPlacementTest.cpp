// Where the window first appears: centred on the screen's available area,
// and on a screen smaller than the window at its top-left corner.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "WindowHarness.h"
#include "app/WindowPlacement.h"

namespace quillmoor::test {
namespace {

struct Placement {
  QRect available;
  QSize frame;
  QPoint topLeft;
};

class CentredFramePositionTest : public testing::TestWithParam<Placement> {};

TEST_P(CentredFramePositionTest, CentresButNeverLeavesTheArea) {
  EXPECT_EQ(app::CentredFramePosition(GetParam().available, GetParam().frame), GetParam().topLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CentredFramePositionTest,
    testing::Values(Placement{QRect(0, 0, 1920, 1040), QSize(470, 630), QPoint(725, 205)},
                    // A panel on the left and on top move the area.
                    Placement{QRect(64, 32, 1856, 1048), QSize(470, 630), QPoint(757, 241)},
                    // A second screen to the right.
                    Placement{QRect(1920, 0, 1280, 1024), QSize(470, 630), QPoint(2325, 197)},
                    // 200 % scaling on a 1080-line screen: taller than the area, wider than it fits.
                    Placement{QRect(0, 0, 960, 516), QSize(932, 1240), QPoint(14, 0)},
                    Placement{QRect(50, 20, 400, 300), QSize(470, 630), QPoint(50, 20)}));

// Run with the offscreen platform's screen set to 400 x 300 at (50, 20)
// (small-screen.json): the window is larger than the screen.
TEST(SmallScreen, TheWindowStartsAtTheAvailableAreasTopLeftCorner) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(available, QRect(50, 20, 400, 300));
  WindowHarness harness;
  EXPECT_EQ(harness.Form().frameGeometry().topLeft(), QPoint(50, 20));
  EXPECT_EQ(harness.Form().geometry().size(), QSize(462, 603));
}

}  // namespace
}  // namespace quillmoor::test
