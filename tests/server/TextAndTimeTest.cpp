#include <gtest/gtest.h>

#include "server/tds/Temporal.h"
#include "server/tds/WireText.h"

using namespace quillmoor::tds;
using quillmoor::server::Timestamp;

TEST(Temporal, DateTimeRoundTripsAtItsPrecision) {
  const struct {
    int32_t days1900;
    uint32_t ticks300;
  } cases[] = {{0, 0}, {-53690, 0}, {46010, 300 * 3723 + 299}, {2958463, 300 * 86400 - 1}};
  for (auto c : cases) {
    const Timestamp t = FromDateTime({c.days1900, c.ticks300});
    const DateTimeWire back = ToDateTime(t);
    EXPECT_EQ(back.days, c.days1900);
    EXPECT_EQ(back.ticks300, c.ticks300);
  }
  // 23:59:59.999 rounds up into the next day, as SQL Server's DATETIME does.
  const DateTimeWire rounded = ToDateTime({693595, 863999990000});
  EXPECT_EQ(rounded.days, 1);
  EXPECT_EQ(rounded.ticks300, 0u);
}

TEST(Temporal, DateTime2ScalesAndText) {
  const Timestamp t{739250, 45296789123};  // 2024-12-31 01:15:29.6789123
  EXPECT_EQ(ScaledTime(t, 7), 45296789123u);
  EXPECT_EQ(ScaledTime(t, 3), 4529678u);
  EXPECT_EQ(FromDateTime2(4529678, 739250, 3).ticks, 45296780000);
  EXPECT_EQ(TimeLength(2), 3);
  EXPECT_EQ(TimeLength(4), 4);
  EXPECT_EQ(TimeLength(7), 5);
  EXPECT_EQ(FormatDateTime2(t, 7), u"2024-12-31 01:15:29.6789123");
  EXPECT_EQ(FormatDateTime2(t, 0), u"2024-12-31 01:15:29");
  EXPECT_EQ(FormatDateTime2({0, 0}, 2), u"0001-01-01 00:00:00.00");
}

TEST(WireText, LogTextMasksControlCharacters) {
  EXPECT_EQ(ToLogText(u"a\nb\x1B\xD800 \U0001F600"), "a?b?? \xF0\x9F\x98\x80");
}
