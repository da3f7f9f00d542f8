// SQL Server's messages rendered through their table: a few representative
// rows, each kind of argument place, scopes and follow-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/common/Errors.h"

namespace quillmoor::server {
namespace {

struct Expected {
  int32_t number;
  uint8_t severity;
  uint8_t state;
  int32_t line;
  ErrorScope scope;
  std::u16string text;
  int32_t followUpNumber;  // 0: none
  std::u16string followUpText;
};

void ExpectError(const SqlError& error, const Expected& expected) {
  EXPECT_EQ(error.message.number, expected.number);
  EXPECT_EQ(error.message.severity, expected.severity);
  EXPECT_EQ(error.message.state, expected.state);
  EXPECT_EQ(error.message.line, expected.line);
  EXPECT_EQ(error.scope, expected.scope);
  EXPECT_EQ(error.message.text, expected.text);
  ASSERT_EQ(error.followUp.has_value(), expected.followUpNumber != 0);
  if (error.followUp) {
    EXPECT_EQ(error.followUp->number, expected.followUpNumber);
    EXPECT_EQ(error.followUp->text, expected.followUpText);
  }
}

TEST(Messages, RowsRenderWithTheirFieldsAndArgumentsInOrder) {
  struct Case {
    const char* name;
    SqlError error;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"text place", SqlError(Msg::InvalidObjectName, u"dbo.Ящик"),
       {208, 16, 1, 1, ErrorScope::Batch, u"Invalid object name 'dbo.Ящик'.", 0, u""}},
      {"integer places around a text place, at a line",
       SqlError(Msg::SizeTooLarge, 9000, u"Name", 8000).AtLine(3),
       {131, 15, 3, 3, ErrorScope::Batch,
        u"The size (9000) given to the column 'Name' exceeds the maximum allowed for any data type (8000).", 0, u""}},
      {"8-bit text places",
       SqlError(Msg::DataFileNotDeleted, u"Sales", std::string("/data/sales.mdf"), "Permission denied"),
       {50000, 16, 2, 1, ErrorScope::Statement,
        u"Cannot drop database \"Sales\": its data file '/data/sales.mdf' could not be deleted (Permission denied). "
        u"The database is unchanged.",
        0, u""}},
      {"follow-up from the row",
       SqlError(Msg::DirectoryLookupFailed, u"C:\\Nowhere\\a.mdf", u"2(No such file or directory)"),
       {5133, 16, 1, 1, ErrorScope::Statement,
        u"Directory lookup for the file \"C:\\Nowhere\\a.mdf\" failed with the operating system error 2(No such "
        u"file or directory).",
        1802, u"CREATE DATABASE failed. Some file names listed could not be created. Check related errors."}},
      {"severity 14 with the statement terminated",
       SqlError(Msg::DuplicateKey, u"PRIMARY KEY", u"PK_T", u"dbo.T", u"1"),
       {2627, 14, 1, 1, ErrorScope::Statement,
        u"Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'dbo.T'. The duplicate key "
        u"value is (1).",
        3621, u"The statement has been terminated."}},
      {"follow-up other than the row's",
       SqlError(Msg::DuplicateKeyAtCreation, u"dbo.T", u"UQ_T", u"a").Then(Msg::ConstraintNotCreated),
       {1505, 16, 1, 1, ErrorScope::Statement,
        u"The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name 'dbo.T' "
        u"and the index name 'UQ_T'. The duplicate key value is (a).",
        1750, u"Could not create constraint or index. See previous errors."}},
      {"call chain", SqlError(Msg::NestingLimit),
       {217, 16, 1, 1, ErrorScope::CallChain,
        u"Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).", 0, u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(c.error, c.expected);
  }
}

TEST(Messages, ArgumentsAreNotReadForPlaces) {
  Message printed = MakeMessage(Msg::Print, u"100% %d %.*ls done");
  EXPECT_EQ(printed.number, 0);
  EXPECT_EQ(printed.severity, 0);
  EXPECT_EQ(printed.text, u"100% %d %.*ls done");

  Message bigint = MakeMessage(Msg::PreparedHandleMissing, int64_t{-9007199254740993});
  EXPECT_EQ(bigint.text, u"Could not find prepared statement with handle -9007199254740993.");
}

TEST(Messages, PlacesAreReadAsSysMessagesWritesThem) {
  struct Case {
    std::u16string_view pattern;
    int count;
  };
  const Case cases[] = {
      {u"Line %d: Specified scale %d is invalid.", 2},
      {u"Column \"%.*ls.%.*ls\" is invalid", 2},
      {u"%ls statement and '%hs'", 2},
      {u"No places at all.", 0},
      {u"100% sure", -1},
      {u"Ends in %", -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(PlaceCount(cases[i].pattern), cases[i].count) << "case " << i;
  EXPECT_EQ(NthPlace(u"%d then %.*ls then %hs", 0), PlaceKind::Integer);
  EXPECT_EQ(NthPlace(u"%d then %.*ls then %hs", 1), PlaceKind::Text);
  EXPECT_EQ(NthPlace(u"%d then %.*ls then %hs", 2), PlaceKind::NarrowText);
  EXPECT_EQ(NthPlace(u"%d then %.*ls then %hs", 3), PlaceKind::None);
}

}  // namespace
}  // namespace quillmoor::server
