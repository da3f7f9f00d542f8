// FormQuillmoor: the program's one window. Five panels, one per step:
// connect, create a database, create a table, add a record, read the table
// back into the grid and the memo. Every action runs straight through inside
// its button's click; what it lets escape goes to the error report.
#pragma once

#include <QWidget>
#include <memory>

#include "data/Connection.h"
#include "data/Query.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmoor::app {
class DBGrid;
class DesignScale;
class FocusChain;
class Memo;
class SaveDialog;
class SpinEdit;
}  // namespace quillmoor::app

namespace quillmoor {

class TFormQuillmoor : public QWidget {
 public:
  // The connection string the window starts with.
  static const QString kDesignConnectionString;

  explicit TFormQuillmoor(QWidget* parent = nullptr);
  // Hides the window, runs FormDestroy, destroys the controls, then frees
  // SaveDialog1, DataSource1, ADOConnection1 and ADOQuery1 in that order.
  ~TFormQuillmoor() override;

  // Panel 1: the connection string.
  QGroupBox* GroupBox1;
  QLineEdit* Edit1;
  QLabel* Label4;
  // Panel 2: create a database.
  QGroupBox* GroupBoxCreateDatabase;
  QLabel* Label2;
  QLineEdit* EditDatabaseName;
  QLabel* Label1;
  QLineEdit* EditDatabaseFilename;
  QPushButton* ButtonSelectDatabase;
  QLabel* Label3;
  app::SpinEdit* SpinEditDatabaseSize;
  QPushButton* ButtonCreateDatabase;
  // Panel 3: create a table.
  QGroupBox* GroupBoxCreateTable;
  QLabel* LabelTableName;
  QLineEdit* EditTableName;
  QLabel* Label1ColumnName;
  QLineEdit* Edit1ColumnName;
  QLabel* Label2ColumnName;
  QLineEdit* Edit2ColumnName;
  QLabel* LabelCreateTableNote;
  QPushButton* ButtonCreateTable;
  // Panel 4: add a record.
  QGroupBox* GroupBoxAddRecord;
  QLabel* LabelFirstName;
  QLineEdit* EditFirstName;
  QLabel* LabelLastName;
  QLineEdit* EditLastName;
  QPushButton* ButtonAddRecord;
  // Panel 5: query the table.
  QGroupBox* GroupBoxQueryDatabase;
  app::DBGrid* DBGrid1;
  app::Memo* Memo1;
  QPushButton* ButtonGetSelected;
  QPushButton* ButtonGetDataSet;

  // The non-visual components, declared in their order of creation.
  std::unique_ptr<data::Query> ADOQuery1;
  std::unique_ptr<data::Connection> ADOConnection1;
  std::unique_ptr<data::DataSource> DataSource1;
  std::unique_ptr<app::SaveDialog> SaveDialog1;

  // The handlers; each takes the component that sent the event, unused.
  void ADOConnection1BeforeConnect(data::Connection& Sender);
  void ButtonSelectDatabaseClick(QObject* Sender);
  void ButtonCreateDatabaseClick(QObject* Sender);
  void ButtonCreateTableClick(QObject* Sender);
  void ButtonAddRecordClick(QObject* Sender);
  void ButtonGetDataSetClick(QObject* Sender);
  void ButtonGetSelectedClick(QObject* Sender);
  void FormDestroy(QObject* Sender);

 protected:
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateComponents();
  void CreateConnectionPanel(const app::DesignScale& scale, const QFont& regular);
  void CreateDatabasePanel(const app::DesignScale& scale, const QFont& regular);
  void CreateTablePanel(const app::DesignScale& scale, const QFont& regular);
  void CreateRecordPanel(const app::DesignScale& scale, const QFont& regular);
  void CreateQueryPanel(const app::DesignScale& scale, const QFont& regular, const QFont& titles);
  void BuildTabSequence();
  void ConnectHandlers();
  void SetStatementLines(const QStringList& lines);

  app::FocusChain* focusChain_;
  bool centred_ = false;
};

}  // namespace quillmoor
