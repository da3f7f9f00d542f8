// The parsed texts a session keeps: the same text under the same options is
// parsed once; other options, a failed parse, a long text or a text pushed
// out by newer ones are parsed again.
#include <gtest/gtest.h>

#include <string>

#include "server/engine/ParseCache.h"

namespace quillmoor::server {
namespace {

constexpr std::u16string_view kInsert = u"INSERT INTO T (a) VALUES (@P1)";

TEST(ParseCache, KeepsAShortTextUnderItsOptions) {
  ParseCache cache;
  const auto first = cache.Batch(kInsert, ParseOptions{true});
  EXPECT_EQ(cache.Batch(kInsert, ParseOptions{true}).get(), first.get());
  ASSERT_EQ(first->statements.size(), 1u);
  EXPECT_FALSE(first->error);

  // Under QUOTED_IDENTIFIER OFF "x" is a string, not a name: a parse of its own.
  const std::u16string quoted = u"SELECT \"x\"";
  const auto on = cache.Batch(quoted, ParseOptions{true});
  const auto off = cache.Batch(quoted, ParseOptions{false});
  EXPECT_NE(on.get(), off.get());
  EXPECT_EQ(cache.Batch(quoted, ParseOptions{false}).get(), off.get());

  const auto definitions = cache.Parameters(u"@P1 NVARCHAR(50)");
  EXPECT_EQ(cache.Parameters(u"@P1 NVARCHAR(50)").get(), definitions.get());
  ASSERT_EQ(definitions->parameters.size(), 1u);
  EXPECT_EQ(definitions->parameters[0].name, u"P1");
}

TEST(ParseCache, ParsesAgainWhatItDoesNotKeep) {
  ParseCache cache;
  const std::u16string failing = u"SELECT FROM";
  const auto failed = cache.Batch(failing, ParseOptions{});
  ASSERT_TRUE(failed->error);
  EXPECT_NE(cache.Batch(failing, ParseOptions{}).get(), failed.get());

  const std::u16string longText = u"SELECT '" + std::u16string(1100, u'x') + u"'";
  const auto once = cache.Batch(longText, ParseOptions{});
  EXPECT_FALSE(once->error);
  EXPECT_NE(cache.Batch(longText, ParseOptions{}).get(), once.get());

  // Eight newer texts push the oldest out; the newest of them stays.
  const auto oldest = cache.Batch(kInsert, ParseOptions{});
  for (int i = 1; i <= 8; ++i) cache.Batch(u"SELECT " + std::u16string(static_cast<size_t>(i), u'2'), ParseOptions{});
  const auto newest = cache.Batch(u"SELECT 22222222", ParseOptions{});
  EXPECT_EQ(cache.Batch(u"SELECT 22222222", ParseOptions{}).get(), newest.get());
  EXPECT_NE(cache.Batch(kInsert, ParseOptions{}).get(), oldest.get());
}

}  // namespace
}  // namespace quillmoor::server
