#include <gtest/gtest.h>

#include "data/DeleteStatement.h"

namespace quillmoor::data {
namespace {

const std::vector<FieldDef> kFields = {{u"Id"_qs, FieldKind::AutoIncrement, true}, {u"Name"_qs, FieldKind::WideString, false}};

TEST(DeleteStatement, AddressesTheRowByItsKeyWithEveryNameDelimited) {
  const std::vector<ColumnOrigin> origins = {{u"Db"_qs, u"dbo"_qs, u"My\"Table"_qs, u"Id"_qs},
                                             {u"Db"_qs, u"dbo"_qs, u"My\"Table"_qs, u"Name"_qs}};
  const auto table = CommonBaseTable(origins);
  ASSERT_TRUE(table);
  const auto address = AddressRows(*table, {u"ID"_qs}, origins, kFields);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->keyColumns, std::vector<int>{0});
  EXPECT_EQ(DeleteStatementText(*address), u"DELETE FROM \"Db\".\"dbo\".\"My\"\"Table\" WHERE \"ID\" = ?"_qs);
}

TEST(DeleteStatement, NoAddressWithoutOneTableAndItsWholeKey) {
  const std::vector<ColumnOrigin> joined = {{{}, {}, u"A"_qs, u"Id"_qs}, {{}, {}, u"B"_qs, u"Name"_qs}};
  EXPECT_FALSE(CommonBaseTable(joined));
  const std::vector<ColumnOrigin> computed = {{}, {}};
  EXPECT_FALSE(CommonBaseTable(computed));
  const std::vector<ColumnOrigin> one = {{{}, {}, u"A"_qs, u"Id"_qs}, {{}, {}, u"A"_qs, u"Name"_qs}};
  EXPECT_FALSE(AddressRows(BaseTable{{}, {}, u"A"_qs}, {}, one, kFields));
  EXPECT_FALSE(AddressRows(BaseTable{{}, {}, u"A"_qs}, {u"Id"_qs, u"Other"_qs}, one, kFields));
}

}  // namespace
}  // namespace quillmoor::data
