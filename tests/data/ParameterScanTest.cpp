#include <gtest/gtest.h>

#include "data/ParameterScan.h"

namespace quillmoor::data {
namespace {

struct Scan {
  const char16_t* text;
  const char16_t* sent;
  QStringList names;
};

class ParameterScanTest : public testing::TestWithParam<Scan> {};

TEST_P(ParameterScanTest, FindsMarkersOutsideQuotes) {
  const ScannedCommand scanned = ScanParameters(QString::fromUtf16(GetParam().text));
  EXPECT_EQ(scanned.text, QString::fromUtf16(GetParam().sent));
  EXPECT_EQ(scanned.names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParameterScanTest,
    testing::Values(
        Scan{u"FILENAME = \"C:\\MyDatabase.mdf\",\r\n", u"FILENAME = \"C:\\MyDatabase.mdf\",\r\n", {}},
        Scan{u"VALUES (:a, :b, :c);\r\n", u"VALUES (?, ?, ?);\r\n", {u"a"_qs, u"b"_qs, u"c"_qs}},
        Scan{u"SELECT '12::30', 'x:y', `q:r` FROM \"t:u\" WHERE a = ::b\r\n",
             u"SELECT '12::30', 'x:y', `q:r` FROM \"t:u\" WHERE a = :b\r\n", {}},
        Scan{u"SET @x = :First\r\n:second;:third)\r\n", u"SET @x = ?\r\n?;?)\r\n",
             {u"First"_qs, u"second"_qs, u"third"_qs}},
        Scan{u"WHERE a = :p\n AND b = :p", u"WHERE a = ?\n AND b = ?", {u"p"_qs, u"p"_qs}},
        Scan{u"'it''s :no' :yes", u"'it''s :no' ?", {u"yes"_qs}},
        Scan{u"a : b", u"a : b", {}}));

}  // namespace
}  // namespace quillmoor::data
