// The five steps against a quillmoor-server started for each test, driven
// through the window's own keys and clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "WindowHarness.h"
#include "app/DBGrid.h"
#include "app/IndicatorHeader.h"
#include "app/Memo.h"
#include "data/FieldText.h"
#include "tests/support/TestServer.h"

namespace quillmoor::test {
namespace {

const QString kDesignRowPrefix = QString::fromUtf16(u"1,\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418, "
                                                    u"\u0416\u0423\u0420\u041D\u0410\u041B\u042B,\u7A0E\u52A1\u4EE3\u7406,");

// A date-time as the record lines show it: the short date, then the long
// time (without a time zone, which Windows' time formats do not have) unless
// it is midnight.
QString LocaleText(const QDateTime& when) {
  const QLocale locale;
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  if (when.time() != QTime(0, 0)) text += u' ' + locale.toString(when.time(), data::TimeFormatWithoutZone(locale));
  return text;
}

// True when text is the locale's form of a time within [from, to] (whole
// seconds, as the text shows them).
bool ShowsTimeBetween(const QString& text, const QDateTime& from, const QDateTime& to) {
  for (QDateTime t = from.addMSecs(-from.time().msec()); t <= to.addSecs(1); t = t.addSecs(1))
    if (LocaleText(t) == text) return true;
  return false;
}

// Whether the indicator shows its arrow in the cell of the given row.
bool ArrowDrawnAt(app::IndicatorHeader& indicator, int row) {
  const QImage image = indicator.viewport()->grab().toImage();
  const QColor ink = indicator.palette().color(QPalette::WindowText);
  const int top = indicator.sectionViewportPosition(row);
  for (int y = std::max(top, 0); y < std::min(top + indicator.sectionSize(row), image.height()); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == ink) return true;
  return false;
}

// The colour the grid paints behind the middle of a cell.
QColor CellBackground(app::DBGrid& grid, int row, int column) {
  const QRect cell = grid.visualRect(grid.model()->index(row, column));
  return grid.viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.top() + 2);
}

// True when the grid draws whole rows only: below the last row that fits
// whole, its cells and its indicator show nothing but their background.
bool DrawsOnlyWholeRows(app::DBGrid& grid) {
  const int rowHeight = grid.Indicator().defaultSectionSize();
  for (QWidget* viewport : {grid.viewport(), grid.Indicator().viewport()}) {
    const QImage image = viewport->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    for (int y = image.height() / rowHeight * rowHeight; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != background) return false;
  }
  return true;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { f.Edit1->setText(QString::fromStdString(server.OleDbConnectionString())); }

  QStringList MemoLines() {
    QStringList lines = f.Memo1->Text().split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
  }
  void CreateDatabaseAndTable() {
    f.EditDatabaseFilename->setText("C:\\MyDatabase.mdf");
    harness.Click(f.ButtonCreateDatabase);
    harness.Click(f.ButtonCreateTable);
    ASSERT_EQ(harness.ReportTexts(), QStringList());
  }
  void AddRecord(const QString& first, const QString& last) {
    f.EditFirstName->setText(first);
    f.EditLastName->setText(last);
    harness.Click(f.ButtonAddRecord);
  }

  TestServer server;
  WindowHarness harness;
  TFormQuillmoor& f = harness.Form();
};

TEST_F(EndToEndTest, TheFiveStepsWithTheDesignValuesShowTheRowInTheMemo) {
  harness.Key(Qt::Key_Return);  // the focus starts on "Create Database"
  ASSERT_EQ(harness.ReportTexts(), QStringList());
  EXPECT_TRUE(std::filesystem::exists(server.DataDirectory() / "c" / "MyDatabase.mdf"));

  // The connection is made: the connection string no longer matters.
  f.Edit1->setText("Provider=SQLNCLI10.1;Data Source=127.0.0.1,1");
  harness.Click(f.ButtonCreateTable);
  const QDateTime before = QDateTime::currentDateTime();
  harness.Click(f.ButtonAddRecord);
  const QDateTime after = QDateTime::currentDateTime();
  harness.Click(f.ButtonGetDataSet);
  ASSERT_EQ(harness.ReportTexts(), QStringList());

  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 1);
  ASSERT_TRUE(lines[0].startsWith(kDesignRowPrefix)) << lines[0].toStdString();
  EXPECT_TRUE(ShowsTimeBetween(lines[0].mid(kDesignRowPrefix.size()), before, after)) << lines[0].toStdString();

  QAbstractItemModel* model = f.DBGrid1->model();
  ASSERT_EQ(model->columnCount(), 4);
  QStringList titles;
  for (int column = 0; column < 4; ++column) titles << model->headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(titles, QStringList({"Id", "FirstName", "LastName", "Date"}));
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->data(model->index(0, 1)).toString(), f.EditFirstName->text());
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), f.EditLastName->text());
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), 0);
  const auto alignment = [&](int column) {
    return model->data(model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(alignment(0), Qt::AlignRight);
  EXPECT_EQ(alignment(1), Qt::AlignLeft);
  EXPECT_EQ(alignment(3), Qt::AlignLeft);
}

TEST_F(EndToEndTest, AFailedConnectionReadsTheConnectionStringAfreshAtTheNextAction) {
  const QString good = f.Edit1->text();
  f.Edit1->setText("Provider=SQLNCLI10.1;User ID=quillmoor;Data Source=127.0.0.1,1");
  harness.Click(f.ButtonCreateDatabase);
  ASSERT_EQ(harness.Reports().size(), 1u);
  f.Edit1->setText(good);
  harness.Click(f.ButtonCreateDatabase);
  EXPECT_EQ(harness.Reports().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(server.DataDirectory() / "c" / "MyDatabase.mdf"));
}

TEST_F(EndToEndTest, GetSelectedWalksDownTheGridFromTheHighlightedRow) {
  CreateDatabaseAndTable();
  AddRecord("one", "1");
  AddRecord("two", "2");
  AddRecord("three", "3");
  harness.Click(f.ButtonGetDataSet);
  ASSERT_EQ(MemoLines().size(), 3);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), 2);
  EXPECT_EQ(f.DBGrid1->currentIndex().row(), 2);

  f.DBGrid1->setFocus();
  harness.Key(Qt::Key_Home);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 0);
  harness.Click(f.ButtonGetSelected);
  harness.Click(f.ButtonGetSelected);
  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[3].startsWith("1,one,1,")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].startsWith("2,two,2,")) << lines[4].toStdString();
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 2);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), 2);
  EXPECT_EQ(f.DBGrid1->currentIndex().row(), 2);
  EXPECT_EQ(harness.ReportTexts(), QStringList());
}

TEST_F(EndToEndTest, GridKeysClicksAndWheelMoveTheCursorAndNeverAppend) {
  CreateDatabaseAndTable();
  for (const char* name : {"a", "b", "c"}) AddRecord(name, name);
  harness.Click(f.ButtonGetDataSet);
  f.DBGrid1->setFocus();
  harness.Key(Qt::Key_Up);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 1);
  harness.Key(Qt::Key_End);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 2);
  harness.Key(Qt::Key_Down);
  EXPECT_TRUE(f.ADOQuery1->Eof());
  EXPECT_EQ(f.ADOQuery1->RecordCount(), 3);
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 3);

  harness.Key(Qt::Key_Home);
  f.DBGrid1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 1);
  harness.Key(Qt::Key_Home);
  f.DBGrid1->scrollToTop();
  const QRect second = f.DBGrid1->visualRect(f.DBGrid1->model()->index(1, 0));
  QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, second.center());
  harness.ProcessEvents();
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 1);

  QWheelEvent wheel(QPointF(10, 10), f.DBGrid1->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.DBGrid1->viewport(), &wheel);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 2);

  harness.Key(Qt::Key_Return);
  harness.Key(Qt::Key_F2);
  harness.Key(Qt::Key_X);
  EXPECT_EQ(f.DBGrid1->model()->data(f.DBGrid1->model()->index(2, 1)).toString(), u"c");
  harness.Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.ButtonGetDataSet);
}

TEST_F(EndToEndTest, TheGridShowsWholeRowsAfterGetDataSetAndGetSelected) {
  CreateDatabaseAndTable();
  for (const char* name : {"a", "b", "c", "d"}) AddRecord(name, name);
  const int rowHeight = f.DBGrid1->Indicator().defaultSectionSize();
  ASSERT_NE(f.DBGrid1->viewport()->height() % rowHeight, 0);  // room for a cut row
  harness.Click(f.ButtonGetDataSet);
  const int wholeRowsBottom = f.DBGrid1->viewport()->height() / rowHeight * rowHeight;
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 3);
  EXPECT_LE(f.DBGrid1->visualRect(f.DBGrid1->currentIndex()).bottom(), wholeRowsBottom - 1);
  EXPECT_TRUE(DrawsOnlyWholeRows(*f.DBGrid1));

  f.DBGrid1->setFocus();
  harness.Key(Qt::Key_Home);
  harness.Click(f.ButtonGetSelected);
  harness.Click(f.ButtonGetSelected);
  EXPECT_EQ(f.ADOQuery1->CurrentRow(), 2);
  EXPECT_LE(f.DBGrid1->visualRect(f.DBGrid1->currentIndex()).bottom(), wholeRowsBottom - 1);
  EXPECT_EQ(f.DBGrid1->visualRect(f.DBGrid1->currentIndex()).top() % rowHeight, 0);
  EXPECT_TRUE(DrawsOnlyWholeRows(*f.DBGrid1));
}

TEST_F(EndToEndTest, TheArrowMarksTheCurrentRowAndTheRowShowsSelectedOnlyWithTheFocus) {
  CreateDatabaseAndTable();
  EXPECT_FALSE(ArrowDrawnAt(f.DBGrid1->Indicator(), 0));
  AddRecord("a", "a");
  AddRecord("b", "b");
  // The design's grid shows one whole row; one row more shows both at once.
  f.DBGrid1->resize(f.DBGrid1->width(), f.DBGrid1->height() + f.DBGrid1->Indicator().defaultSectionSize());
  harness.Click(f.ButtonGetDataSet);
  f.DBGrid1->scrollToTop();
  EXPECT_TRUE(ArrowDrawnAt(f.DBGrid1->Indicator(), 1));
  EXPECT_FALSE(ArrowDrawnAt(f.DBGrid1->Indicator(), 0));
  EXPECT_EQ(CellBackground(*f.DBGrid1, 1, 1), f.DBGrid1->palette().color(QPalette::Base));
  f.DBGrid1->setFocus();
  harness.ProcessEvents();
  EXPECT_EQ(CellBackground(*f.DBGrid1, 1, 1), QApplication::palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(CellBackground(*f.DBGrid1, 0, 1), f.DBGrid1->palette().color(QPalette::Base));
}

TEST_F(EndToEndTest, CtrlDeleteAsksAndDeletesTheCurrentRowOnlyOnOk) {
  CreateDatabaseAndTable();
  for (const char* name : {"a", "b", "c"}) AddRecord(name, name);
  harness.Click(f.ButtonGetDataSet);
  ASSERT_TRUE(f.ADOQuery1->CanModify());
  QStringList questions;
  bool answer = false;
  f.DBGrid1->SetConfirmation([&](QWidget*, const QString& question) {
    questions << question;
    return answer;
  });
  f.DBGrid1->setFocus();
  harness.Key(Qt::Key_Home);
  harness.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(f.ADOQuery1->RecordCount(), 3);
  answer = true;
  harness.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(questions, QStringList({"Delete record?", "Delete record?"}));
  EXPECT_EQ(f.ADOQuery1->RecordCount(), 2);
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 2);

  harness.Click(f.ButtonGetDataSet);
  const QStringList lines = MemoLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("2,b,b,"));
  EXPECT_EQ(harness.ReportTexts(), QStringList());
}

TEST_F(EndToEndTest, AnEmptyTableShowsTitlesOneBlankRowTheArrowAndThreeCommas) {
  CreateDatabaseAndTable();
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(f.Memo1->Text(), u"");
  QAbstractItemModel* model = f.DBGrid1->model();
  EXPECT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), u"Id");
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), 0);
  harness.Click(f.ButtonGetSelected);
  EXPECT_EQ(f.Memo1->Text(), u",,,\n");
  EXPECT_EQ(harness.ReportTexts(), QStringList());
}

TEST_F(EndToEndTest, AMissingColumnFillsTheGridEmptiesTheMemoAndReportsTheField) {
  CreateDatabaseAndTable();
  AddRecord("a", "b");
  f.Edit1ColumnName->setText("NoSuchColumn");
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(harness.ReportTexts(), QStringList({"ADOQuery1: Field 'NoSuchColumn' not found."}));
  EXPECT_EQ(f.Memo1->Text(), u"");
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 1);
  EXPECT_EQ(f.DBGrid1->model()->columnCount(), 4);
}

TEST_F(EndToEndTest, AServerErrorIsReportedWithAFullStopAndTheNextActionRuns) {
  CreateDatabaseAndTable();
  harness.Click(f.ButtonCreateTable);  // the table exists already
  ASSERT_EQ(harness.Reports().size(), 1u);
  const QString text = harness.Reports()[0].text;
  EXPECT_TRUE(text.contains("MyTable")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u'.') && !text.endsWith(u"..")) << text.toStdString();
  EXPECT_EQ(harness.Reports()[0].caption, u"app_tests");

  AddRecord("after", "error");
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(harness.Reports().size(), 1u);
  ASSERT_EQ(MemoLines().size(), 1);
  EXPECT_TRUE(MemoLines()[0].startsWith("1,after,error,"));
}

TEST_F(EndToEndTest, AFailedOpenKeepsTheMemoAndLeavesTheGridClosed) {
  CreateDatabaseAndTable();
  f.EditTableName->setText("NoSuchTable");
  const QString memoBefore = f.Memo1->Text();
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(harness.Reports().size(), 1u);
  EXPECT_EQ(f.Memo1->Text(), memoBefore);
  EXPECT_FALSE(f.ADOQuery1->Active());
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), -1);
}

// Reopening closes and opens the query; the grid's model is reset once for
// both, and a reopen that fails still leaves the grid on its blank row.
TEST_F(EndToEndTest, GetDataSetResetsTheGridOnceAndAFailedReopenLeavesItBlank) {
  CreateDatabaseAndTable();
  AddRecord("one", "1");
  AddRecord("two", "2");
  harness.Click(f.ButtonGetDataSet);
  QSignalSpy resets(f.DBGrid1->model(), &QAbstractItemModel::modelReset);
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 2);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), 1);

  f.EditTableName->setText("NoSuchTable");
  harness.Click(f.ButtonGetDataSet);
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(harness.Reports().size(), 1u);
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 1);
  EXPECT_EQ(f.DBGrid1->model()->columnCount(), 1);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), -1);
}

TEST_F(EndToEndTest, AnotherActionClosesTheResultSetAndEmptiesTheGrid) {
  CreateDatabaseAndTable();
  AddRecord("a", "b");
  harness.Click(f.ButtonGetDataSet);
  ASSERT_TRUE(f.ADOQuery1->Active());
  AddRecord("c", "d");
  EXPECT_FALSE(f.ADOQuery1->Active());
  EXPECT_EQ(f.DBGrid1->model()->columnCount(), 1);
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), -1);
}

TEST_F(EndToEndTest, ClosingWithAResultSetOpenClosesTheQueryQuietly) {
  CreateDatabaseAndTable();
  AddRecord("a", "b");
  harness.Click(f.ButtonGetDataSet);
  ASSERT_TRUE(f.ADOQuery1->Active());
  f.close();
  harness.Destroy();
  EXPECT_EQ(harness.ReportTexts(), QStringList());
}

}  // namespace
}  // namespace quillmoor::test
