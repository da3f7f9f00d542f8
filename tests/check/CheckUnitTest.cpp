// The check's pure parts: verdicts, diagnoses, the corpus file's escapes,
// the --paths names, the literal quoting and the printable form of texts.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "check/CheckLines.h"
#include "check/Corpus.h"
#include "check/Diagnosis.h"
#include "check/JsonReport.h"
#include "check/Paths.h"
#include "check/TextReport.h"
#include "check/Verdict.h"

namespace quillmoor::check {
namespace {

QString U(const char16_t* units) { return QStringView(units).toString(); }

struct JudgeCase {
  QString sent;
  std::optional<QString> got;
  const char* description;
};

TEST(CheckVerdict, DescribesWhatCameBack) {
  const JudgeCase cases[] = {
      {U(u"\u041A\u0410"), U(u"\u041A\u0410"), "exact"},
      {u"abc"_qs, u"ab"_qs, "truncated at unit 3: 2 units kept"},
      {u"abc"_qs, u""_qs, "truncated at unit 1: 0 units kept"},
      {U(u"KAT\u0410"), u"KAT?"_qs, "changed at unit 4: sent U+0410, got U+003F"},
      {u"ab"_qs, u"ab "_qs, "changed at unit 3: sent no more, got U+0020"},
      {u"ab"_qs, std::nullopt, "changed at unit 1: sent U+0061, got NULL"},
      {u""_qs, std::nullopt, "changed at unit 1: sent no more, got NULL"},
      {U(u"\U00020000"), QString(QChar(0xD840)), "truncated at unit 2: 1 units kept"},
      {U(u"\U00020000"), u"??"_qs, "changed at unit 1: sent U+D840, got U+003F"},
  };
  for (const JudgeCase& c : cases) EXPECT_EQ(Describe(Judge(c.sent, c.got)).toStdString(), c.description) << c.description;
}

TEST(CheckVerdict, RefusalSurvivesOnlyWhereItIsSound) {
  const QString fits = u"x"_qs.repeated(kColumnLength);
  const QString over = u"x"_qs.repeated(kColumnLength + 1);
  const QString lone = u"a"_qs + QChar(0xDC00);
  const Verdict refused = RefusedVerdict(u"no"_qs);
  EXPECT_FALSE(Survived(fits, refused));
  EXPECT_TRUE(Survived(over, refused));
  EXPECT_TRUE(Survived(lone, refused));
  EXPECT_TRUE(Survived(fits, Judge(fits, fits)));
  // Cutting a text that is too long is still damage.
  EXPECT_FALSE(Survived(over, Judge(over, fits)));
  EXPECT_FALSE(Survived(fits, MissingVerdict()));
  EXPECT_EQ(CellText(over, refused), u"refused ok"_qs);
  EXPECT_EQ(CellText(fits, refused), u"refused"_qs);
}

struct PatternCase {
  QString sent;
  QString got;
  bool questionMarks, utf8AsSingleByte, folded;
};

TEST(CheckDiagnosis, RecognisesEachPattern) {
  const PatternCase cases[] = {
      {U(u"\u041A\u0410\u0422A"), u"???A"_qs, true, false, false},
      {U(u"\U0001F44D!"), u"?!"_qs, true, false, false},    // a pair as one '?'
      {U(u"\U0001F44D!"), u"?\?!"_qs, true, false, false},  // or as two
      {U(u"\u041Ax"), u"?y"_qs, false, false, false},
      {U(u"\u041A\u0410"), U(u"\u00D0\u009A\u00D0\u0090"), false, true, false},
      {U(u"Gr\u00F6\u00DFe"), U(u"Gr\u00C3\u00B6\u00C3\u009Fe"), false, true, false},
      {U(u"\u20AC"), U(u"\u00E2\u201A\u00AC"), false, true, false},  // read as Windows-1252
      {U(u"\u041A\u0410"), U(u"\u00D0\u009A"), false, true, false},  // and cut short
      {U(u"caf\u00E9"), u"cafe"_qs, false, false, true},
      {U(u"\uFF21\u00C5"), u"AA"_qs, false, false, true},
      {U(u"\u0141\u00F3d\u017A, \u0160koda"), U(u"L\u00F3dz, \u0160koda"), false, false, true},  // only what 1252 lacks
      {U(u"\u0141x"), u"Ly"_qs, false, false, false},
      {u"plain"_qs, u"plain"_qs, false, false, false},
  };
  for (const PatternCase& c : cases) {
    const std::string name = Printable(c.sent, 10).toStdString() + " -> " + Printable(c.got, 10).toStdString();
    EXPECT_EQ(BecameQuestionMarks(c.sent, c.got), c.questionMarks) << name;
    EXPECT_EQ(Utf8ReadAsSingleByte(c.sent, c.got), c.utf8AsSingleByte) << name;
    EXPECT_EQ(FoldedToLookAlikes(c.sent, c.got), c.folded) << name;
  }
}

// Diagnoses over one path's outcomes.
class CheckDiagnose : public ::testing::Test {
 protected:
  void Add(const QString& text, const std::optional<QString>& got) {
    texts_.push_back({u"g"_qs, u"n"_qs, text});
    gots_.push_back(got);
  }
  void AddRefused(const QString& text) {
    texts_.push_back({u"g"_qs, u"n"_qs, text});
    gots_.push_back(std::nullopt);
    refused_.push_back(texts_.size() - 1);
  }
  std::vector<QString> Patterns(Path path, const QString& encoding = u"UTF-8"_qs) {
    std::vector<PathOutcome> outcomes;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const bool refused = std::find(refused_.begin(), refused_.end(), i) != refused_.end();
      outcomes.push_back({&texts_[i], refused ? RefusedVerdict(u"no"_qs) : Judge(texts_[i].text, gots_[i])});
    }
    std::vector<QString> found;
    for (const Diagnosis& d : Diagnose(path, outcomes, encoding)) found.push_back(d.pattern + u'/' + d.setting);
    return found;
  }
  std::vector<CorpusText> texts_;
  std::vector<std::optional<QString>> gots_;
  std::vector<std::size_t> refused_;
};

TEST_F(CheckDiagnose, QuestionMarksNameTheSettingOfThePath) {
  Add(U(u"\u041A\u0410"), u"??"_qs);
  Add(u"a"_qs + QChar(0xD800), u"a?"_qs);  // a lone surrogate's '?' says nothing
  EXPECT_EQ(Patterns(Path::Narrow), std::vector<QString>{u"question-marks/ClientCharset"_qs});
  EXPECT_EQ(Patterns(Path::Narrow, u"ANSI_X3.4-1968"_qs), std::vector<QString>{u"question-marks/locale"_qs});
  EXPECT_EQ(Patterns(Path::VarcharLiteral), std::vector<QString>{u"question-marks/collation"_qs});
}

TEST_F(CheckDiagnose, Utf8ReadAsSingleByteNamesClientCharset) {
  Add(U(u"\u7A0E"), U(u"\u00E7\u00A8\u008E"));
  Add(u"ascii"_qs, u"ascii"_qs);
  EXPECT_EQ(Patterns(Path::Narrow), std::vector<QString>{u"utf8-read-as-single-byte/ClientCharset"_qs});
}

TEST_F(CheckDiagnose, SupplementaryBrokenWhileTheBasicPlaneSurvivesIsUcs2) {
  Add(U(u"\u7A0E\u52A1"), U(u"\u7A0E\u52A1"));
  Add(U(u"\U00020000x"), U(u"\uFFFDx"));
  AddRefused(U(u"\U0001F44D"));
  EXPECT_EQ(Patterns(Path::WideParameter), std::vector<QString>{u"ucs2/UCS-2"_qs});
  // Not when a basic-plane text broke as well.
  Add(U(u"\u041A"), u"x"_qs);
  EXPECT_EQ(Patterns(Path::WideParameter), std::vector<QString>{});
}

TEST_F(CheckDiagnose, TextsCutAtTheColumnsLength) {
  const QString over = U(u"\u0416").repeated(kColumnLength + 1);
  const QString splitPair = U(u"\u0416").repeated(kColumnLength - 1) + U(u"\U00020000");
  Add(over, over.left(kColumnLength));
  Add(splitPair, splitPair.left(kColumnLength - 1));  // the dangling half dropped too
  AddRefused(U(u"\u0416").repeated(kColumnLength + 2));  // refusing is no cut
  EXPECT_EQ(Patterns(Path::WideParameter), std::vector<QString>{u"cut-at-length/ANSI_WARNINGS"_qs});
}

TEST_F(CheckDiagnose, FoldedLettersNameTheCollation) {
  Add(U(u"Vie\u0302\u0323t"), u"Viet"_qs);
  EXPECT_EQ(Patterns(Path::VarcharLiteral), std::vector<QString>{u"collation-folding/collation"_qs});
}

TEST(CheckCorpus, UnescapesCorpusLines) {
  const std::pair<QString, QString> cases[] = {
      {u"plain \u0416"_qs, U(u"plain \u0416")},
      {u"\\u0041\\u00e9"_qs, U(u"A\u00E9")},
      {u"\\uD800"_qs, QString(QChar(0xD800))},
      {u"\\U0001F600!"_qs, U(u"\U0001F600!")},
      {u"back\\\\slash \\\\u0041"_qs, u"back\\slash \\u0041"_qs},
  };
  for (const auto& [line, text] : cases) EXPECT_EQ(Utf16Hex(UnescapeCorpusLine(line)), Utf16Hex(text)) << line.toStdString();
  for (const QString& bad : {u"\\x41"_qs, u"\\u12"_qs, u"\\u12G4"_qs, u"\\U0000D800"_qs, u"\\U00110000"_qs, u"end\\"_qs})
    EXPECT_THROW(UnescapeCorpusLine(bad), std::invalid_argument) << bad.toStdString();
}

TEST(CheckCorpus, ReadsAFileLineByLine) {
  QTemporaryDir directory;
  const QString path = directory.filePath(u"corpus.txt"_qs);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xEF\xBB\xBF\xD0\x96\r\n\n\\uD800\nlast");
  file.close();
  const std::vector<CorpusText> texts = ReadCorpusFile(path);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(Utf16Hex(texts[0].text), u"0416"_qs);
  EXPECT_EQ(Utf16Hex(texts[1].text), u"D800"_qs);
  EXPECT_EQ(texts[1].name, u"line 3"_qs);
  EXPECT_EQ(texts[2].text, u"last"_qs);
  EXPECT_EQ(texts[2].group, u"corpus"_qs);

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("ok\n\xC3(\n");
  file.close();
  try {
    ReadCorpusFile(path);
    ADD_FAILURE() << "a line that is not UTF-8 was read";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), path.toStdString() + ":2: the line is not UTF-8");
  }
}

TEST(CheckCorpus, BuiltInTextsAreWhatTheyClaim) {
  const std::vector<CorpusText> corpus = BuiltInCorpus();
  EXPECT_EQ(Utf16Hex(corpus[0].text), u"041A 0410 0422 0041 041B 041E 0413 0418 002C 0020 0416 0423 0420 041D 0410 041B 042B"_qs);
  EXPECT_EQ(Utf16Hex(corpus[1].text), u"7A0E 52A1 4EE3 7406"_qs);
  const auto named = [&](const QString& name) {
    for (const CorpusText& t : corpus)
      if (t.name == name) return t.text;
    ADD_FAILURE() << name.toStdString();
    return QString();
  };
  // A leading U+FEFF is a character here, not a byte order mark.
  EXPECT_EQ(Utf16Hex(named(u"U+FEFF at the start"_qs)), u"FEFF 0073 0074 0061 0072 0074"_qs);
  EXPECT_EQ(Utf16Hex(named(u"U+FFFE"_qs)), u"FFFE"_qs);
  EXPECT_EQ(named(u"50 Cyrillic letters, the column's length"_qs).size(), 50);
  EXPECT_EQ(named(u"51 Cyrillic letters, one over"_qs).size(), 51);
  const QString split = named(u"49 letters and a pair split by the limit"_qs);
  EXPECT_EQ(Utf16Hex(split.mid(48)), u"0416 D840 DC00"_qs);
  EXPECT_EQ(Utf16Hex(named(u"low before high"_qs)), u"DC00 D800"_qs);
}

TEST(CheckPaths, ParsesWhatPathsAsksFor) {
  using Paths = std::vector<Path>;
  EXPECT_EQ(ParsePaths(u""_qs), (Paths{Path::WideParameter, Path::NLiteral}));
  EXPECT_EQ(ParsePaths(u"default"_qs), (Paths{Path::WideParameter, Path::NLiteral}));
  EXPECT_EQ(ParsePaths(u"ALL"_qs), (Paths{Path::WideParameter, Path::NLiteral, Path::VarcharLiteral, Path::Narrow}));
  EXPECT_EQ(ParsePaths(u"narrow, wide-parameter,narrow"_qs), (Paths{Path::WideParameter, Path::Narrow}));
  EXPECT_EQ(ParsePaths(u"wide"_qs), std::nullopt);
  EXPECT_EQ(ParsePaths(u"narrow,"_qs), std::nullopt);
}

TEST(CheckLines, LiteralsDoubleTheirApostrophes) {
  EXPECT_EQ(QuoteLiteral(u"it's"_qs, true), u"N'it''s'"_qs);
  EXPECT_EQ(QuoteLiteral(u"''"_qs, false), u"''''''"_qs);
  EXPECT_EQ(QuoteLiteral(u""_qs, true), u"N''"_qs);
  EXPECT_EQ(LiteralInsertLines(u"D"_qs, u"T\""_qs, u"A"_qs, u"B"_qs, u"x'); --"_qs, u"k"_qs, true),
            (QStringList{u"USE \"D\";"_qs, u"INSERT INTO \"T\"\"\""_qs,
                         u"(\"A\", \"B\", Date) VALUES (N'x''); --', N'k', :c)"_qs}));
  EXPECT_EQ(DropTableLines(u"D\""_qs, u"T"_qs), (QStringList{u"USE \"D\"\"\";"_qs, u"DROP TABLE \"T\""_qs}));
}

TEST(CheckReport, PrintableEscapesWhatATerminalHides) {
  EXPECT_EQ(Printable(U(u"a\u200Bb\u0301 \u00A0\t\U0001F600"), 20), U(u"a\\u{200B}b\\u{0301} \\u{00A0}\\u{0009}\U0001F600"));
  EXPECT_EQ(Printable(QString(QChar(0xD800)) + U(u"\U0010FFFF"), 20), u"\\u{D800}\\u{10FFFF}"_qs);
  EXPECT_EQ(Printable(u"abcdef"_qs, 3), u"abc..."_qs);
}

}  // namespace
}  // namespace quillmoor::check
