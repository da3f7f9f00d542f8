#include <gtest/gtest.h>

#include "data/ErrorText.h"

namespace quillmoor::data {
namespace {

TEST(ErrorText, RemovesDriverPrefixesAndTrailingStops) {
  EXPECT_EQ(CleanDiagnosticText(u"[FreeTDS][SQL Server]Invalid object name 'T1'. "_qs, {}),
            u"Invalid object name 'T1'"_qs);
  EXPECT_EQ(CleanDiagnosticText(u"[unixODBC][Driver Manager]Data source name not found..."_qs, {}),
            u"Data source name not found"_qs);
  EXPECT_EQ(CleanDiagnosticText(u"No prefix [kept] here."_qs, {}), u"No prefix [kept] here"_qs);
}

TEST(ErrorText, MasksThePassword) {
  EXPECT_EQ(CleanDiagnosticText(u"[FreeTDS]Login failed, PWD=s3cret;"_qs, u"s3cret"_qs),
            u"Login failed, PWD=********;"_qs);
}

}  // namespace
}  // namespace quillmoor::data
