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
#include "app/RecordLineReader.h"
#include "app/SaveDialog.h"
#include "app/SpinEdit.h"
#include "steps/Statements.h"

namespace quillmoor {

using app::DesignScale;

const QString TFormQuillmoor::kDesignConnectionString = QStringLiteral(
    "Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
    "Initial Catalog=master;Data Source=(local);Initial File Name=\"\";Server SPN=\"\"");

namespace {

constexpr int kDesignFontPixels = 11;

// Places a control at its design rectangle inside its parent.
template <typename Control>
Control* Placed(Control* control, const DesignScale& scale, int left, int top, int width, int height) {
  control->setGeometry(scale.Scaled(left), scale.Scaled(top), scale.Scaled(width), scale.Scaled(height));
  return control;
}

template <typename Control>
Control* WithFont(Control* control, const QFont& font) {
  control->setFont(font);
  return control;
}

QLabel* MakeLabel(QWidget* panel, const QString& text, const QFont& font, bool wordWrap) {
  auto* label = WithFont(new QLabel(text, panel), font);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(wordWrap);
  return label;
}

QLineEdit* MakeEdit(QWidget* panel, const QString& text, const QFont& font) {
  auto* edit = WithFont(new QLineEdit(text, panel), font);
  edit->setCursorPosition(0);
  return edit;
}

// No button is a default button: Enter clicks only the focused one.
QPushButton* MakeButton(QWidget* panel, const QString& caption) {
  auto* button = new QPushButton(caption, panel);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

TFormQuillmoor::TFormQuillmoor(QWidget* parent) : QWidget(parent), focusChain_(new app::FocusChain(this)) {
  const double dpi = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                                                      : DesignScale::kDesignDpi;
  const DesignScale scale(dpi, kDesignFontPixels,
                          [](int pixels) { return app::DesignTextHeight(app::TahomaFont(pixels, true)); });
  const QFont regular = app::TahomaFont(scale.Scaled(kDesignFontPixels), false);
  const QFont titles = app::TahomaFont(scale.Scaled(kDesignFontPixels), true);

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
  GroupBox1 = Placed(new QGroupBox(QStringLiteral("1. Connection string: "), this), scale, 4, 1, 454, 89);
  Edit1 = Placed(MakeEdit(GroupBox1, kDesignConnectionString, regular), scale, 24, 16, 409, 21);
  Label4 = Placed(MakeLabel(GroupBox1,
                            QStringLiteral("On Windows XP: \"Data Source=(local)\". On Windows Vista/7 use "
                                           "\"ComputerName\\SQLEXPRESS\" value (change ComputerName to your "
                                           "computer name)."),
                            regular, true),
                  scale, 24, 40, 409, 46);
}

void TFormQuillmoor::CreateDatabasePanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxCreateDatabase =
      Placed(new QGroupBox(QStringLiteral(" 2. Create a database: "), this), scale, 4, 96, 454, 122);
  QWidget* panel = GroupBoxCreateDatabase;
  Label2 = Placed(MakeLabel(panel, QStringLiteral("Database name:"), regular, false), scale, 24, 32, 79, 13);
  EditDatabaseName = Placed(MakeEdit(panel, QStringLiteral("MyDatabase"), regular), scale, 167, 29, 266, 21);
  Label1 = Placed(MakeLabel(panel, QStringLiteral("New database file name:"), regular, false), scale, 24, 59, 119, 13);
  EditDatabaseFilename =
      Placed(MakeEdit(panel, QStringLiteral("C:\\MyDatabase.mdf"), regular), scale, 167, 56, 235, 21);
  ButtonSelectDatabase =
      Placed(WithFont(MakeButton(panel, QStringLiteral("...")), regular), scale, 408, 54, 25, 25);
  Label3 = Placed(MakeLabel(panel, QStringLiteral("Initial size in MB:"), regular, false), scale, 24, 86, 79, 13);
  SpinEditDatabaseSize = Placed(WithFont(new app::SpinEdit(2, 100, 5, panel), regular), scale, 168, 83, 65, 22);
  ButtonCreateDatabase = Placed(MakeButton(panel, QStringLiteral("Create Database")), scale, 326, 86, 107, 25);
}

void TFormQuillmoor::CreateTablePanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxCreateTable = Placed(new QGroupBox(QStringLiteral(" 3. Create table: "), this), scale, 4, 224, 454, 162);
  QWidget* panel = GroupBoxCreateTable;
  LabelTableName = Placed(MakeLabel(panel, QStringLiteral("Table name:"), regular, false), scale, 24, 32, 59, 13);
  EditTableName = Placed(MakeEdit(panel, QStringLiteral("MyTable"), regular), scale, 167, 29, 266, 21);
  Label1ColumnName =
      Placed(MakeLabel(panel, QStringLiteral("1. Column name:"), regular, false), scale, 24, 72, 81, 13);
  Edit1ColumnName = Placed(MakeEdit(panel, QStringLiteral("FirstName"), regular), scale, 167, 69, 266, 21);
  Label2ColumnName =
      Placed(MakeLabel(panel, QStringLiteral("2. Column name:"), regular, false), scale, 24, 99, 81, 13);
  Edit2ColumnName = Placed(MakeEdit(panel, QStringLiteral("LastName"), regular), scale, 167, 96, 266, 21);
  LabelCreateTableNote = Placed(
      MakeLabel(panel, QStringLiteral("Note: Here only 2 columns are specified but in code we create 4 columns!"),
                regular, true),
      scale, 24, 126, 257, 30);
  ButtonCreateTable = Placed(MakeButton(panel, QStringLiteral("Create Table")), scale, 321, 128, 112, 25);
}

void TFormQuillmoor::CreateRecordPanel(const DesignScale& scale, const QFont& regular) {
  GroupBoxAddRecord = Placed(new QGroupBox(QStringLiteral(" 4. Add record: "), this), scale, 4, 392, 454, 98);
  QWidget* panel = GroupBoxAddRecord;
  LabelFirstName = Placed(MakeLabel(panel, QStringLiteral("First name:"), regular, false), scale, 24, 32, 54, 13);
  // The fourth letter is a Latin A among Cyrillic ones.
  EditFirstName = Placed(MakeEdit(panel, QString::fromUtf16(u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418"
                                                            u"\u002C\u0020\u0416\u0423\u0420\u041D\u0410\u041B\u042B"),
                                  regular),
                         scale, 167, 28, 266, 21);
  LabelLastName = Placed(MakeLabel(panel, QStringLiteral("Last name:"), regular, false), scale, 24, 58, 53, 13);
  EditLastName =
      Placed(MakeEdit(panel, QString::fromUtf16(u"\u7A0E\u52A1\u4EE3\u7406"), regular), scale, 167, 55, 138, 21);
  ButtonAddRecord = Placed(MakeButton(panel, QStringLiteral("Add Record")), scale, 321, 61, 112, 25);
}

void TFormQuillmoor::CreateQueryPanel(const DesignScale& scale, const QFont& regular, const QFont& titles) {
  GroupBoxQueryDatabase =
      Placed(new QGroupBox(QStringLiteral(" 5. Query database: "), this), scale, 4, 496, 454, 99);
  QWidget* panel = GroupBoxQueryDatabase;
  DBGrid1 = Placed(new app::DBGrid(*DataSource1, regular, titles, scale.Scaled(17), scale.Scaled(11), panel), scale,
                   24, 24, 239, 65);
  Memo1 = Placed(WithFont(new app::Memo(panel), regular), scale, 269, 24, 164, 33);
  Memo1->setPlainText(QStringLiteral("Select a record in the grid and \nclick \"Get Selected\"...\n"));
  ButtonGetSelected = Placed(WithFont(MakeButton(panel, QStringLiteral("Get Selected")), regular), scale, 269, 64,
                             82, 25);
  ButtonGetDataSet = Placed(MakeButton(panel, QStringLiteral("Get DataSet")), scale, 357, 63, 76, 25);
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

bool TFormQuillmoor::focusNextPrevChild(bool next) { return focusChain_->MoveFocus(focusWidget(), next); }

// Centred on the primary screen's work area the first time only.
void TFormQuillmoor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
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

// The memo is cleared only once the open succeeded, and every row's line is
// built before the cursor moves on.
void TFormQuillmoor::ButtonGetDataSetClick(QObject*) {
  ADOQuery1->Close();
  SetStatementLines(steps::SelectTableLines(EditDatabaseName->text(), EditTableName->text()));
  ADOQuery1->Open();
  Memo1->Clear();
  data::Query& dataSet = *DataSource1->DataSet();
  dataSet.First();
  app::RecordLineReader reader(dataSet, Edit1ColumnName->text(), Edit2ColumnName->text());
  while (!dataSet.Eof()) {
    const QString line = reader.CurrentLine();
    dataSet.Next();
    Memo1->AppendLine(line);
  }
}

void TFormQuillmoor::ButtonGetSelectedClick(QObject*) {
  data::Query& dataSet = *DataSource1->DataSet();
  const QString line = app::RecordLineReader(dataSet, Edit1ColumnName->text(), Edit2ColumnName->text()).CurrentLine();
  dataSet.Next();
  Memo1->AppendLine(line);
}

void TFormQuillmoor::FormDestroy(QObject*) { ADOQuery1->Close(); }

}  // namespace quillmoor
