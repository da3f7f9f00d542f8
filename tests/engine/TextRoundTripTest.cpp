// Texts go in as typed parameters and come back code unit for code unit.
#include "EngineFixture.h"

namespace quillmoor::server::testing {
namespace {

struct TextCase {
  const char* what;
  std::u16string text;
};

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

std::vector<TextCase> Cases() {
  return {
      {"Cyrillic with a Latin A", u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020\u0416\u0423\u0420\u041D\u0410\u041B\u042B"},
      {"Chinese", u"\u7A0E\u52A1\u4EE3\u7406"},
      {"emoji and other supplementary characters", u"\U0001F600 \U0001F469\u200D\U0001F4BB \U00020BB7\U0001D11E"},
      {"combining marks", u"e\u0301 a\u0308\u0304 \u0915\u094D\u0937"},
      {"right-to-left", u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u200F(1)"},
      {"unpaired high surrogate", Units({u'a', 0xD800, u'b'})},
      {"unpaired low surrogate at the end", Units({u'z', 0xDC00})},
      {"reversed pair", Units({0xDC01, 0xD801})},
      {"quotes, colons, semicolons", u"O'Brien \"x\" :a; --c /* d */ ''"},
      {"empty", u""},
      {"NUL and controls", Units({u'a', 0, u'\r', u'\n', u'\t', 0xFFFF, 0xFEFF})},
      {"exactly 50 code units", std::u16string(49, u'\u0416') + u"."},
      {"25 surrogate pairs are 50 code units", [] {
         std::u16string s;
         for (int i = 0; i < 25; ++i) s += u"\U0001F600";
         return s;
       }()},
  };
}

class TextRoundTripTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE Texts; USE Texts; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                    u"Value NVARCHAR(50))");
  }

  RecordingSink Insert(const std::u16string& text) {
    return Call(*session, u"sp_executesql",
                {Text(u"", u"INSERT INTO T (Value) VALUES (@P1)"), Text(u"", u"@P1 NVARCHAR(4000)"),
                 Text(u"", text, 4000)});
  }

  std::unique_ptr<Session> session;
};

TEST_F(TextRoundTripTest, EveryCodeUnitComesBackUnchanged) {
  std::vector<TextCase> cases = Cases();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSink insert = Insert(c.text);
    EXPECT_TRUE(insert.errors.empty()) << Printable(insert.errors.empty() ? u"" : insert.errors[0].text);
  }
  RecordingSink select = RunOk(*session, u"SELECT Id, Value FROM T ORDER BY Id");
  ASSERT_EQ(select.rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::u16string* back = std::get_if<std::u16string>(&select.rows[i][1]);
    ASSERT_NE(back, nullptr) << "an empty text must not come back as NULL";
    EXPECT_EQ(Printable(*back), Printable(cases[i].text));
  }
}

TEST_F(TextRoundTripTest, EachTextIsFoundAgainByEquality) {
  for (const TextCase& c : Cases()) Insert(c.text);
  for (const TextCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    RecordingSink found =
        RunOk(*session, u"SELECT COUNT(*) FROM T WHERE Value = @v", {Text(u"v", c.text, 4000)});
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_GE(std::get<int64_t>(found.rows[0][0]), 1);
  }
}

TEST_F(TextRoundTripTest, FiftyOneCodeUnitsAreRefusedAndNoRowIsAdded) {
  const std::u16string cases[] = {std::u16string(51, u'x'), std::u16string(49, u'x') + u"\U0001F600"};
  for (const std::u16string& text : cases) {
    RecordingSink sink = Insert(text);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].number, 2628);
    EXPECT_EQ(sink.errors[0].text,
              u"String or binary data would be truncated in table 'Texts.dbo.T', column 'Value'. Truncated value: '" +
                  text.substr(0, 50) + u"'.");
  }
  RecordingSink count = RunOk(*session, u"SELECT COUNT(*) FROM T");
  EXPECT_EQ(std::get<int64_t>(count.rows[0][0]), 0);
}

TEST_F(TextRoundTripTest, OnlyTrailingBlanksPastTheLengthAreDroppedSilently) {
  RecordingSink sink = Insert(std::u16string(50, u'a') + u"   ");
  EXPECT_TRUE(sink.errors.empty());
  RecordingSink select = RunOk(*session, u"SELECT Value FROM T");
  EXPECT_EQ(std::get<std::u16string>(select.rows.at(0)[0]), std::u16string(50, u'a'));
}

TEST_F(TextRoundTripTest, LiteralsInTheBatchKeepTheirText) {
  RunOk(*session, u"INSERT INTO T (Value) VALUES (N'\u7A0E''\U0001F600'), ('plain'), (N'')");
  RecordingSink select = RunOk(*session, u"SELECT Value FROM T ORDER BY Id");
  ASSERT_EQ(select.rows.size(), 3u);
  EXPECT_EQ(std::get<std::u16string>(select.rows[0][0]), u"\u7A0E'\U0001F600");
  EXPECT_EQ(std::get<std::u16string>(select.rows[1][0]), u"plain");
  EXPECT_EQ(std::get<std::u16string>(select.rows[2][0]), u"");
}

}  // namespace
}  // namespace quillmoor::server::testing
