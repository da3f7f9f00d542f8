#include "app/Unit1.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/DBGrid.h"
#include "app/DesignFonts.h"
#include "app/DesignScale.h"
#include "app/ErrorReport.h"
#include "app/FocusChain.h"
#include "app/Memo.h"
#include "app/QueryTableModel.h"
#include "app/RecordLineReader.h"
#include "app/SaveDialog.h"
#include "app/SpinEdit.h"
#include "app/WindowPlacement.h"
#include "steps/Statements.h"

namespace quillmoor {

using app::DesignScale;

const QString TFormQuillmoor::kDesignConnectionString = QStringLiteral(
    "Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
    "Initial Catalog=master;Data Source=(local);Initial File Name=\"\";Server SPN=\"\"");

namespace {

// Makes the controls of one panel at their design rectangles, in the
// regular font unless told otherwise.
class PanelBuilder {
 public:
  PanelBuilder(QWidget* panel, const DesignScale& scale, const QFont& regular)
      : panel_(panel), scale_(scale), regular_(regular) {}

  template <typename Control>
  Control* Place(Control* control, int left, int top, int width, int height) const {
    control->setGeometry(scale_.Scaled(left), scale_.Scaled(top), scale_.Scaled(width), scale_.Scaled(height));
    return control;
  }

  // A label that sizes itself to its text keeps its design rectangle,
  // widened where this system's Tahoma measures the text wider than the
  // design did, so that no caption is cut off.
  QLabel* Caption(const QString& text, int left, int top, int width, int height) const {
    QLabel* label = Place(MakeLabel(text, false), left, top, width, height);
    const int textWidth = label->fontMetrics().horizontalAdvance(text) + 1;
    if (textWidth > label->width()) label->resize(textWidth, label->height());
    return label;
  }

  // A fixed-size label whose text wraps inside it.
  QLabel* WrappedText(const QString& text, int left, int top, int width, int height) const {
    return Place(MakeLabel(text, true), left, top, width, height);
  }

  QLineEdit* Edit(const QString& text, int left, int top, int width, int height) const {
    // The font first: each text set lays the text out, which for Chinese
    // text means finding a fallback font.
    auto* edit = new QLineEdit(panel_);
    edit->setFont(regular_);
    edit->setText(text);
    edit->setCursorPosition(0);
    return Place(edit, left, top, width, height);
  }

  // No button is a default button: Enter clicks only the focused one. Bold
  // buttons keep the window's font.
  QPushButton* Button(const QString& caption, bool bold, int left, int top, int width, int height) const {
    auto* button = new QPushButton(caption, panel_);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    if (!bold) button->setFont(regular_);
    return Place(button, left, top, width, height);
  }

  template <typename Control>
  Control* Regular(Control* control, int left, int top, int width, int height) const {
    control->setFont(regular_);
    return Place(control, left, top, width, height);
  }

 private:
  QLabel* MakeLabel(const QString& text, bool wordWrap) const {
    auto* label = new QLabel(text, panel_);
    label->setFont(regular_);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(wordWrap);
    return label;
  }

  QWidget* panel_;
  const DesignScale& scale_;
  const QFont& regular_;
};

QGroupBox* MakePanel(QWidget* window, const QString& caption, const DesignScale& scale, int left, int top, int width,
                     int height) {
  auto* panel = new QGroupBox(caption, window);
  panel->setGeometry(scale.Scaled(left), scale.Scaled(top), scale.Scaled(width), scale.Scaled(height));
  return panel;
}

}  // namespace

TFormQuillmoor::TFormQuillmoor(QWidget* parent) : QWidget(parent), focusChain_(new app::FocusChain(this)) {
  const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                                                      : DesignScale::kDesignDpi;
  const DesignScale scale(dpi, app::kDesignFontPixels,
                          [](int pixels) { return app::DesignTextHeight(app::TahomaFont(pixels, true)); });
  const QFont regular = app::TahomaFont(scale.Scaled(app::kDesignFontPixels), false);
  const QFont titles = app::TahomaFont(scale.Scaled(app::kDesignFontPixels), true);

  setObjectName(QStringLiteral("FormQuillmoor"));
  setWindowTitle(QStringLiteral("Quillmoor"));
  setFont(app::TahomaFont(scale.WindowFontPixels(), true));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  resize(scale.Scaled(462), scale.Scaled(603));

  CreateComponents();
  CreateConnectionPanel(scale, regular);
  CreateDatabasePanel(scale, regular);
  CreateTablePanel(scale, regular);
  CreateRecordPanel(scale, regular);
  CreateQueryPanel(scale, regular, titles);
  BuildTabSequence();
  ConnectHandlers();
  ButtonCreateDatabase->setFocus(Qt::ActiveWindowFocusReason);
}

TFormQuillmoor::~TFormQuillmoor() {
  hide();
  app::ErrorReport::Guard([this] { FormDestroy(this); });
  // Focus moves while the controls go must not walk the chain of controls.
  delete focusChain_;
  focusChain_ = nullptr;
  for (QGroupBox* panel : {GroupBoxQueryDatabase, GroupBoxAddRecord, GroupBoxCreateTable, GroupBoxCreateDatabase,
                           GroupBox1})
    delete panel;
  SaveDialog1.reset();
  DataSource1.reset();
  ADOConnection1.reset();
  ADOQuery1.reset();
}

// The query is bound to its connection when it is made, so the connection
// object comes into being first.
void TFormQuillmoor::CreateComponents() {
  ADOConnection1 = std::make_unique<data::Connection>(QStringLiteral("ADOConnection1"));
  ADOConnection1->SetConnectionString(kDesignConnectionString);
  ADOQuery1 = std::make_unique<data::Query>(QStringLiteral("ADOQuery1"), *ADOConnection1);
  DataSource1 = std::make_unique<data::DataSource>(ADOQuery1.get());
  SaveDialog1 = std::make_unique<app::SaveDialog>();
}

void TFormQuillmoor::CreateConnectionPanel(const DesignScale& scale, const QFont& regular) {
  GroupBox1 = MakePanel(this, QStringLiteral("1. Connection string: "), scale, 4, 1, 454, 89);
  const PanelBuilder in(GroupBox1, scale, regular);
  Edit1 = in.Edit(kDesignConnectionString, 24, 16, 409, 21);
  Label4 = in.WrappedText(QStringLiteral("On Windows XP: \"Data Source=(local)\". On Windows Vista/7 use "
                                         "\"ComputerName\\SQLEXPRESS\" value (change ComputerName to your computer "
                                         "name)."),
                          24, 40, 409, 46);
}

void TFormQuillmoor::CreateDatabasePanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxCreateDatabase = MakePanel(this, QStringLiteral(" 2. Create a database: "), scale, 4, 96, 454, 122);
  const PanelBuilder in(GroupBoxCreateDatabase, scale, regular);
  Label2 = in.Caption(QStringLiteral("Database name:"), 24, 32, 79, 13);
  EditDatabaseName = in.Edit(QStringLiteral("MyDatabase"), 167, 29, 266, 21);
  Label1 = in.Caption(QStringLiteral("New database file name:"), 24, 59, 119, 13);
  EditDatabaseFilename = in.Edit(QStringLiteral("C:\\MyDatabase.mdf"), 167, 56, 235, 21);
  ButtonSelectDatabase = in.Button(QStringLiteral("..."), false, 408, 54, 25, 25);
  Label3 = in.Caption(QStringLiteral("Initial size in MB:"), 24, 86, 79, 13);
  SpinEditDatabaseSize = in.Regular(new app::SpinEdit(2, 100, 5, GroupBoxCreateDatabase), 168, 83, 65, 22);
  ButtonCreateDatabase = in.Button(QStringLiteral("Create Database"), true, 326, 86, 107, 25);
}

void TFormQuillmoor::CreateTablePanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxCreateTable = MakePanel(this, QStringLiteral(" 3. Create table: "), scale, 4, 224, 454, 162);
  const PanelBuilder in(GroupBoxCreateTable, scale, regular);
  LabelTableName = in.Caption(QStringLiteral("Table name:"), 24, 32, 59, 13);
  EditTableName = in.Edit(QStringLiteral("MyTable"), 167, 29, 266, 21);
  Label1ColumnName = in.Caption(QStringLiteral("1. Column name:"), 24, 72, 81, 13);
  Edit1ColumnName = in.Edit(QStringLiteral("FirstName"), 167, 69, 266, 21);
  Label2ColumnName = in.Caption(QStringLiteral("2. Column name:"), 24, 99, 81, 13);
  Edit2ColumnName = in.Edit(QStringLiteral("LastName"), 167, 96, 266, 21);
  LabelCreateTableNote = in.WrappedText(
      QStringLiteral("Note: Here only 2 columns are specified but in code we create 4 columns!"), 24, 126, 257, 30);
  ButtonCreateTable = in.Button(QStringLiteral("Create Table"), true, 321, 128, 112, 25);
}

void TFormQuillmoor::CreateRecordPanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxAddRecord = MakePanel(this, QStringLiteral(" 4. Add record: "), scale, 4, 392, 454, 98);
  const PanelBuilder in(GroupBoxAddRecord, scale, regular);
  LabelFirstName = in.Caption(QStringLiteral("First name:"), 24, 32, 54, 13);
  // The fourth letter is a Latin A among Cyrillic ones.
  EditFirstName = in.Edit(QString::fromUtf16(u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020"
                                             u"\u0416\u0423\u0420\u041D\u0410\u041B\u042B"),
                          167, 28, 266, 21);
  LabelLastName = in.Caption(QStringLiteral("Last name:"), 24, 58, 53, 13);
  EditLastName = in.Edit(QString::fromUtf16(u"\u7A0E\u52A1\u4EE3\u7406"), 167, 55, 138, 21);
  ButtonAddRecord = in.Button(QStringLiteral("Add Record"), true, 321, 61, 112, 25);
}

void TFormQuillmoor::CreateQueryPanel(const DesignScale& scale, const QFont& regular, const QFont& titles) {
  GroupBoxQueryDatabase = MakePanel(this, QStringLiteral(" 5. Query database: "), scale, 4, 496, 454, 99);
  const PanelBuilder in(GroupBoxQueryDatabase, scale, regular);
  DBGrid1 = in.Place(
      new app::DBGrid(*DataSource1, regular, titles, scale.Scaled(17), scale.Scaled(11), GroupBoxQueryDatabase), 24,
      24, 239, 65);
  Memo1 = in.Regular(new app::Memo(GroupBoxQueryDatabase), 269, 24, 164, 33);
  Memo1->setPlainText(QStringLiteral("Select a record in the grid and \nclick \"Get Selected\"...\n"));
  ButtonGetSelected = in.Button(QStringLiteral("Get Selected"), false, 269, 64, 82, 25);
  ButtonGetDataSet = in.Button(QStringLiteral("Get DataSet"), true, 357, 63, 76, 25);
}

// Panels in their tab order (2, 3, 4, 5, then 1), inside each its controls
// in theirs.
void TFormQuillmoor::BuildTabSequence() {
  for (QWidget* control : std::initializer_list<QWidget*>{
           ButtonCreateDatabase, EditDatabaseFilename, ButtonSelectDatabase, EditDatabaseName, SpinEditDatabaseSize,
           ButtonCreateTable, EditTableName, Edit1ColumnName, Edit2ColumnName, ButtonAddRecord, EditFirstName,
           EditLastName, Memo1, DBGrid1, ButtonGetDataSet, ButtonGetSelected, Edit1})
    focusChain_->Append(control);
}

void TFormQuillmoor::ConnectHandlers() {
  const auto bind = [this](QPushButton* button, void (TFormQuillmoor::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, handler] { app::ErrorReport::Guard([&] { (this->*handler)(button); }); });
  };
  bind(ButtonSelectDatabase, &TFormQuillmoor::ButtonSelectDatabaseClick);
  bind(ButtonCreateDatabase, &TFormQuillmoor::ButtonCreateDatabaseClick);
  bind(ButtonCreateTable, &TFormQuillmoor::ButtonCreateTableClick);
  bind(ButtonAddRecord, &TFormQuillmoor::ButtonAddRecordClick);
  bind(ButtonGetDataSet, &TFormQuillmoor::ButtonGetDataSetClick);
  bind(ButtonGetSelected, &TFormQuillmoor::ButtonGetSelectedClick);
  ADOConnection1->BeforeConnect = [this](data::Connection& sender) { ADOConnection1BeforeConnect(sender); };
}

bool TFormQuillmoor::focusNextPrevChild(bool next) {
  return focusChain_ && focusChain_->MoveFocus(focusWidget(), next);
}

// Centred on the primary screen's work area the first time only, never
// with its title bar off the screen.
void TFormQuillmoor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(app::CentredFramePosition(screen->availableGeometry(), frameGeometry().size()));
}

void TFormQuillmoor::SetStatementLines(const QStringList& lines) {
  data::StatementLines& sql = ADOQuery1->SQL();
  sql.Clear();
  for (const QString& line : lines) sql.Add(line);
}

void TFormQuillmoor::ADOConnection1BeforeConnect(data::Connection&) {
  ADOConnection1->SetConnectionString(Edit1->text());
}

void TFormQuillmoor::ButtonSelectDatabaseClick(QObject*) {
  if (SaveDialog1->Execute(this)) EditDatabaseFilename->setText(SaveDialog1->FileName());
}

void TFormQuillmoor::ButtonCreateDatabaseClick(QObject*) {
  SetStatementLines(steps::CreateDatabaseLines(EditDatabaseName->text(), EditDatabaseFilename->text(),
                                               SpinEditDatabaseSize->Value()));
  ADOQuery1->ExecSQL();
}

void TFormQuillmoor::ButtonCreateTableClick(QObject*) {
  SetStatementLines(steps::CreateTableLines(EditDatabaseName->text(), EditTableName->text(), Edit1ColumnName->text(),
                                            Edit2ColumnName->text()));
  ADOQuery1->ExecSQL();
}

// Each parameter's type is set before its value, after the last line has
// created the parameters afresh.
void TFormQuillmoor::ButtonAddRecordClick(QObject*) {
  SetStatementLines(steps::AddRecordLines(EditDatabaseName->text(), EditTableName->text(), Edit1ColumnName->text(),
                                          Edit2ColumnName->text()));
  data::Parameters& params = ADOQuery1->Params();
  params.ParamByName(QStringLiteral("a")).dataType = data::DataType::WideString;
  params.ParamByName(QStringLiteral("a")).value = EditFirstName->text();
  params.ParamByName(QStringLiteral("b")).dataType = data::DataType::WideString;
  params.ParamByName(QStringLiteral("b")).value = EditLastName->text();
  data::Parameter& date = params.ParamByName(QStringLiteral("c"));
  date.dataType = data::DataType::DateTime;
  date.value = QDateTime::currentDateTime();
  ADOQuery1->ExecSQL();
}

// The memo is cleared only once the open succeeded. Each row's line is
// written into the memo before the cursor moves on, which is the same as
// building it, moving on and then appending it: the memo shows its lines
// only once the click is over. The grid sees the close and the reopen as
// one reset of its model.
void TFormQuillmoor::ButtonGetDataSetClick(QObject*) {
  {
    app::QueryTableModel::OneReset oneReset(DBGrid1->Model());
    ADOQuery1->Close();
    SetStatementLines(steps::SelectTableLines(EditDatabaseName->text(), EditTableName->text()));
    ADOQuery1->Open();
  }
  Memo1->Clear();
  data::Query& dataSet = *DataSource1->DataSet();
  dataSet.First();
  app::RecordLineReader reader(dataSet, Edit1ColumnName->text(), Edit2ColumnName->text());
  while (!dataSet.Eof()) {
    Memo1->AppendLineWith([&reader](QString& text) { reader.AppendCurrentLine(text); });
    dataSet.Next();
  }
}

void TFormQuillmoor::ButtonGetSelectedClick(QObject*) {
  data::Query& dataSet = *DataSource1->DataSet();
  app::RecordLineReader reader(dataSet, Edit1ColumnName->text(), Edit2ColumnName->text());
  Memo1->AppendLineWith([&reader](QString& text) { reader.AppendCurrentLine(text); });
  dataSet.Next();
}

void TFormQuillmoor::FormDestroy(QObject*) { ADOQuery1->Close(); }

}  // namespace quillmoor
