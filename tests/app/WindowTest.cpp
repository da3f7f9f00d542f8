// The window at 96 dpi: every panel and control at its design place with its
// design text and font, the focus rules, and the controls that need no
// server (the file chooser, the empty grid).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "WindowHarness.h"
#include "app/DBGrid.h"
#include "app/FocusChain.h"
#include "app/IndicatorHeader.h"
#include "app/Memo.h"
#include "app/SaveDialog.h"
#include "app/SpinEdit.h"
#include "steps/Statements.h"

namespace quillmoor::test {
namespace {

// A connection that fails at once: nothing listens on port 1.
const QString kUnreachable = QStringLiteral("Provider=SQLNCLI10.1;User ID=quillmoor;Data Source=127.0.0.1,1");

// How much ink a text takes when drawn in a font, in fully black pixels.
double InkOf(const QFont& font, const QString& text) {
  QImage image(240, 24, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(2, 16, text);
  painter.end();
  double ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += (255 - qGray(image.pixel(x, y))) / 255.0;
  return ink;
}

QString TextOf(QWidget* widget) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

struct Placement {
  QWidget* widget;
  QRect rect;
  const char16_t* text;  // nullptr: not checked here
  bool bold;
};

class WindowTest : public ::testing::Test {
 protected:
  WindowHarness harness;
  TFormQuillmoor& f = harness.Form();
};

TEST_F(WindowTest, ClientAreaPanelsAndControlsSitAtTheirDesignValues) {
  EXPECT_EQ(f.size(), QSize(462, 603));
  EXPECT_EQ(f.windowTitle(), u"Quillmoor");
  const Placement placements[] = {
      {f.GroupBox1, {4, 1, 454, 89}, u"1. Connection string: ", true},
      {f.GroupBoxCreateDatabase, {4, 96, 454, 122}, u" 2. Create a database: ", true},
      {f.GroupBoxCreateTable, {4, 224, 454, 162}, u" 3. Create table: ", true},
      {f.GroupBoxAddRecord, {4, 392, 454, 98}, u" 4. Add record: ", true},
      {f.GroupBoxQueryDatabase, {4, 496, 454, 99}, u" 5. Query database: ", true},
      {f.Edit1, {24, 16, 409, 21},
       u"Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
       u"Initial Catalog=master;Data Source=(local);Initial File Name=\"\";Server SPN=\"\"",
       false},
      {f.Label4, {24, 40, 409, 46},
       u"On Windows XP: \"Data Source=(local)\". On Windows Vista/7 use \"ComputerName\\SQLEXPRESS\" value "
       u"(change ComputerName to your computer name).",
       false},
      {f.Label2, {24, 32, 79, 13}, u"Database name:", false},
      {f.EditDatabaseName, {167, 29, 266, 21}, u"MyDatabase", false},
      {f.Label1, {24, 59, 119, 13}, u"New database file name:", false},
      {f.EditDatabaseFilename, {167, 56, 235, 21}, u"C:\\MyDatabase.mdf", false},
      {f.ButtonSelectDatabase, {408, 54, 25, 25}, u"...", false},
      {f.Label3, {24, 86, 79, 13}, u"Initial size in MB:", false},
      {f.SpinEditDatabaseSize, {168, 83, 65, 22}, u"5", false},
      {f.ButtonCreateDatabase, {326, 86, 107, 25}, u"Create Database", true},
      {f.LabelTableName, {24, 32, 59, 13}, u"Table name:", false},
      {f.EditTableName, {167, 29, 266, 21}, u"MyTable", false},
      {f.Label1ColumnName, {24, 72, 81, 13}, u"1. Column name:", false},
      {f.Edit1ColumnName, {167, 69, 266, 21}, u"FirstName", false},
      {f.Label2ColumnName, {24, 99, 81, 13}, u"2. Column name:", false},
      {f.Edit2ColumnName, {167, 96, 266, 21}, u"LastName", false},
      {f.LabelCreateTableNote, {24, 126, 257, 30},
       u"Note: Here only 2 columns are specified but in code we create 4 columns!", false},
      {f.ButtonCreateTable, {321, 128, 112, 25}, u"Create Table", true},
      {f.LabelFirstName, {24, 32, 54, 13}, u"First name:", false},
      {f.EditFirstName, {167, 28, 266, 21}, nullptr, false},
      {f.LabelLastName, {24, 58, 53, 13}, u"Last name:", false},
      {f.EditLastName, {167, 55, 138, 21}, u"\u7A0E\u52A1\u4EE3\u7406", false},
      {f.ButtonAddRecord, {321, 61, 112, 25}, u"Add Record", true},
      {f.DBGrid1, {24, 24, 239, 65}, nullptr, false},
      {f.Memo1, {269, 24, 164, 33}, nullptr, false},
      {f.ButtonGetSelected, {269, 64, 82, 25}, u"Get Selected", false},
      {f.ButtonGetDataSet, {357, 63, 76, 25}, u"Get DataSet", true},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.widget->metaObject()->className() + (": " + TextOf(p.widget).toStdString()));
    auto* caption = qobject_cast<QLabel*>(p.widget);
    if (caption && !caption->wordWrap()) {
      // Captions size themselves to their text: never narrower than the
      // design, and wide enough for the text in this system's Tahoma.
      EXPECT_EQ(caption->geometry().topLeft(), p.rect.topLeft());
      EXPECT_EQ(caption->height(), p.rect.height());
      EXPECT_GE(caption->width(), p.rect.width());
      EXPECT_LT(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());
    } else {
      EXPECT_EQ(p.widget->geometry(), p.rect);
    }
    if (p.text) {
      EXPECT_EQ(TextOf(p.widget), QString::fromUtf16(p.text));
    }
    EXPECT_EQ(p.widget->font().family(), u"Tahoma");
    EXPECT_EQ(p.widget->font().pixelSize(), 11);
    EXPECT_EQ(p.widget->font().bold(), p.bold);
  }
  EXPECT_EQ(f.DBGrid1->horizontalHeader()->font().bold(), true);
  EXPECT_TRUE(f.Label4->wordWrap());
  EXPECT_TRUE(f.LabelCreateTableNote->wordWrap());
}

TEST_F(WindowTest, FirstNameHasALatinAInFourthPlaceAmongCyrillicLetters) {
  const QString expected = QString::fromUtf16(u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020"
                                              u"\u0416\u0423\u0420\u041D\u0410\u041B\u042B");
  EXPECT_EQ(f.EditFirstName->text(), expected);
  EXPECT_EQ(f.EditFirstName->text().size(), 17);
  EXPECT_EQ(f.EditFirstName->text()[3], QChar(0x41));
}

TEST_F(WindowTest, MemoStartsWithItsTwoLines) {
  EXPECT_EQ(f.Memo1->Text(), u"Select a record in the grid and \nclick \"Get Selected\"...\n");
}

TEST_F(WindowTest, IsCentredOnThePrimaryScreenAndResizingMovesNothing) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(f.frameGeometry().center().x() - available.center().x()), 1);
  EXPECT_LE(std::abs(f.frameGeometry().center().y() - available.center().y()), 1);
  EXPECT_TRUE(available.contains(f.frameGeometry()));
  f.resize(700, 800);
  harness.ProcessEvents();
  EXPECT_EQ(f.GroupBoxQueryDatabase->geometry(), QRect(4, 496, 454, 99));
  EXPECT_EQ(f.ButtonGetDataSet->geometry(), QRect(357, 63, 76, 25));
}

// Wine's Tahoma Bold, antialiased at 11 pixels, takes no more ink than the
// regular face; the design's bold texts must read heavier.
TEST_F(WindowTest, BoldTextsReadHeavierThanRegularOnes) {
  const QString text = u"Create Database"_qs;
  const double regular = InkOf(f.Label1ColumnName->font(), text);
  for (QWidget* bold : std::initializer_list<QWidget*>{f.GroupBox1, f.GroupBoxQueryDatabase, f.ButtonCreateDatabase,
                                                       f.ButtonCreateTable, f.ButtonAddRecord, f.ButtonGetDataSet})
    EXPECT_GT(InkOf(bold->font(), text), 1.4 * regular) << bold->objectName().toStdString();
  EXPECT_GT(InkOf(f.DBGrid1->horizontalHeader()->font(), text), 1.4 * regular);
  EXPECT_LT(InkOf(f.ButtonGetSelected->font(), text), 1.1 * regular);
}

TEST_F(WindowTest, TabAndShiftTabWalkTheWholeWindowAndWrap) {
  const std::vector<QWidget*> sequence = {
      f.ButtonCreateDatabase, f.EditDatabaseFilename, f.ButtonSelectDatabase, f.EditDatabaseName,
      f.SpinEditDatabaseSize, f.ButtonCreateTable,    f.EditTableName,        f.Edit1ColumnName,
      f.Edit2ColumnName,      f.ButtonAddRecord,      f.EditFirstName,        f.EditLastName,
      f.Memo1,                f.DBGrid1,              f.ButtonGetDataSet,     f.ButtonGetSelected,
      f.Edit1};
  ASSERT_EQ(QApplication::focusWidget(), f.ButtonCreateDatabase);
  for (size_t step = 1; step <= sequence.size(); ++step) {
    harness.Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sequence[step % sequence.size()]) << "Tab " << step;
  }
  for (size_t step = 1; step <= sequence.size(); ++step) {
    harness.Key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), sequence[(sequence.size() - step) % sequence.size()])
        << "Shift+Tab " << step;
  }
}

TEST_F(WindowTest, EnterRightAfterStartUpRunsCreateDatabase) {
  f.Edit1->setText(kUnreachable);
  harness.Key(Qt::Key_Return);
  EXPECT_EQ(f.ADOQuery1->SQL().Lines(), steps::CreateDatabaseLines("MyDatabase", "C:\\MyDatabase.mdf", 5));
  EXPECT_EQ(harness.Reports().size(), 1u);
}

TEST_F(WindowTest, SpaceClicksTheFocusedButtonButEnterInAnEditAndEscapeClickNothing) {
  f.Edit1->setText(kUnreachable);
  f.EditTableName->setFocus();
  harness.Key(Qt::Key_Return);
  harness.Key(Qt::Key_Enter);
  harness.Key(Qt::Key_Escape);
  EXPECT_TRUE(f.ADOQuery1->SQL().Lines().isEmpty());
  EXPECT_TRUE(harness.Reports().empty());
  EXPECT_TRUE(f.isVisible());
  f.ButtonCreateTable->setFocus();
  harness.Key(Qt::Key_Space);
  EXPECT_EQ(f.ADOQuery1->SQL().Lines().size(), 9);
  EXPECT_EQ(harness.Reports().size(), 1u);
}

TEST_F(WindowTest, CreateDatabaseReadsTheSizeAfterLeavingTheBoxClampedIt) {
  struct SizeCase {
    const char* typed;
    const char* shownAfter;
    const char* sizeLine;
  };
  const SizeCase cases[] = {{"500", "100", "SIZE = 100"}, {"", "", "SIZE = 2"}, {"7", "7", "SIZE = 7"}};
  f.Edit1->setText(kUnreachable);
  for (const SizeCase& c : cases) {
    f.SpinEditDatabaseSize->setFocus();
    f.SpinEditDatabaseSize->selectAll();
    QTest::keyClick(f.SpinEditDatabaseSize, Qt::Key_Delete);
    QTest::keyClicks(f.SpinEditDatabaseSize, QString::fromLatin1(c.typed));
    harness.Click(f.ButtonCreateDatabase);
    EXPECT_EQ(f.SpinEditDatabaseSize->text(), QString::fromLatin1(c.shownAfter)) << c.typed;
    ASSERT_EQ(f.ADOQuery1->SQL().Lines().size(), 7);
    EXPECT_EQ(f.ADOQuery1->SQL().Lines()[5], QString::fromLatin1(c.sizeLine)) << c.typed;
  }
}

TEST_F(WindowTest, ArrowKeysOnAButtonMoveWithinItsPanel) {
  struct ArrowCase {
    QWidget* from;
    int key;
    QWidget* to;
  };
  const ArrowCase cases[] = {
      {f.ButtonCreateDatabase, Qt::Key_Right, f.EditDatabaseFilename},
      {f.ButtonCreateDatabase, Qt::Key_Up, f.SpinEditDatabaseSize},
      {f.ButtonSelectDatabase, Qt::Key_Left, f.EditDatabaseFilename},
      {f.ButtonSelectDatabase, Qt::Key_Down, f.EditDatabaseName},
      {f.ButtonCreateTable, Qt::Key_Left, f.Edit2ColumnName},
      {f.ButtonAddRecord, Qt::Key_Down, f.EditFirstName},
      {f.ButtonGetSelected, Qt::Key_Right, f.Memo1},
      {f.ButtonGetDataSet, Qt::Key_Up, f.DBGrid1},
  };
  for (const ArrowCase& c : cases) {
    c.from->setFocus();
    harness.Key(c.key);
    EXPECT_EQ(QApplication::focusWidget(), c.to) << TextOf(c.from).toStdString() << " key " << c.key;
  }
}

TEST_F(WindowTest, NoButtonIsADefaultButton) {
  for (QPushButton* button : f.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->text().contains(u'&'));
  }
}

TEST_F(WindowTest, TheFileChooserOpensOnItsLastPathAndOnlyAConfirmedPathReplacesTheEdit) {
  QStringList openedOn;
  std::optional<QString> answer = std::nullopt;
  f.SaveDialog1->SetChooser([&](QWidget*, const QString& last) {
    openedOn << last;
    return answer;
  });
  f.EditDatabaseFilename->setText("/typed/by/hand.mdf");
  harness.Click(f.ButtonSelectDatabase);
  EXPECT_EQ(f.EditDatabaseFilename->text(), u"/typed/by/hand.mdf");
  answer = QStringLiteral("/chosen/data.mdf");
  harness.Click(f.ButtonSelectDatabase);
  EXPECT_EQ(f.EditDatabaseFilename->text(), u"/chosen/data.mdf");
  answer = std::nullopt;
  harness.Click(f.ButtonSelectDatabase);
  EXPECT_EQ(openedOn, QStringList({"", "", "/chosen/data.mdf"}));
  EXPECT_EQ(f.EditDatabaseFilename->text(), u"/chosen/data.mdf");
}

TEST_F(WindowTest, ClosedQueryShowsAnEmptyTitleOneBlankRowAndNoArrow) {
  QAbstractItemModel* model = f.DBGrid1->model();
  EXPECT_EQ(model->columnCount(), 1);
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"");
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), u"");
  EXPECT_EQ(f.DBGrid1->Indicator().ArrowRow(), -1);
  EXPECT_TRUE(f.DBGrid1->Indicator().isVisible());
}

TEST_F(WindowTest, GetSelectedOnAClosedQueryReportsTheMissingIdField) {
  const QString memoBefore = f.Memo1->Text();
  harness.Click(f.ButtonGetSelected);
  EXPECT_EQ(harness.ReportTexts(), QStringList({"ADOQuery1: Field 'Id' not found."}));
  EXPECT_EQ(f.Memo1->Text(), memoBefore);
}

}  // namespace
}  // namespace quillmoor::test
