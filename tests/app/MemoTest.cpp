// The memo: appended lines land as new last lines, each ending in a line
// break, whatever the user left in the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "app/Memo.h"
#include "QStringPrinter.h"

namespace quillmoor::app {
namespace {

TEST(Memo, AppendsEachLineAsANewLastLineWithALineBreak) {
  Memo memo;
  memo.setPlainText("first\n");
  memo.AppendLine(u"second");
  memo.AppendLine(u"");
  memo.AppendLine(u"third");
  EXPECT_EQ(memo.Text(), u"first\nsecond\n\nthird\n");
}

TEST(Memo, ManyAppendedLinesReadBackAsLinesInOrder) {
  Memo memo;
  QString expected;
  for (int i = 0; i < 3 * Memo::kLinesPerParagraph + 5; ++i) {
    memo.AppendLine(QString::number(i));
    expected += QString::number(i) + u'\n';
  }
  EXPECT_EQ(memo.Text(), expected);
  memo.selectAll();
  memo.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
  memo.AppendLine(u"after");
  EXPECT_EQ(memo.Text(), expected + "after\n");
}

// More lines than one insertion takes: the first insertion happens while
// lines are still being appended, the rest when the event loop runs.
TEST(Memo, LinesOfSeveralInsertionsReadBackInOrder) {
  Memo memo;
  memo.setPlainText("typed");
  QString expected = u"typed\n"_qs;
  for (int i = 0; i < 2 * Memo::kLinesPerInsertion + 5; ++i) {
    memo.AppendLine(QString::number(i));
    expected += QString::number(i) + u'\n';
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(memo.toPlainText(), expected);
  EXPECT_EQ(memo.textCursor().position(), memo.document()->characterCount() - 1);
  memo.AppendLine(u"after");
  EXPECT_EQ(memo.Text(), expected + "after\n");
}

TEST(Memo, StartsANewLineAfterTextTypedWithoutOne) {
  Memo memo;
  memo.setPlainText("typed");
  memo.AppendLine(u"line");
  EXPECT_EQ(memo.Text(), u"typed\nline\n");
}

TEST(Memo, ClearDropsLinesNotYetShownToo) {
  Memo memo;
  memo.setPlainText("old\n");
  memo.AppendLine(u"pending");
  memo.Clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(memo.Text(), u"");
  memo.AppendLine(u"new");
  EXPECT_EQ(memo.Text(), u"new\n");
}

TEST(Memo, ShowsAppendedLinesOnceTheEventLoopRuns) {
  Memo memo;
  memo.AppendLine(u"a");
  EXPECT_EQ(memo.toPlainText(), u"");
  QCoreApplication::processEvents();
  EXPECT_EQ(memo.toPlainText(), u"a\n");
  EXPECT_EQ(memo.textCursor().position(), memo.document()->characterCount() - 1);
}

}  // namespace
}  // namespace quillmoor::app
