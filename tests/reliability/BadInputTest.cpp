// Hostile and impossible edit contents run through every action of the
// window against a real server: each action either works or shows the
// server's error, the window keeps working, and canary tables beside the
// action's targets stay untouched (no statement ran that an action did not
// compose).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/Memo.h"
#include "app/SpinEdit.h"
#include "tests/reliability/InsertLoad.h"
#include "tests/reliability/WindowDriver.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

using test::OdbcClient;
using test::OdbcError;
using test::OdbcRow;
using test::ToUtf8;

namespace {

enum class Edit { None, DatabaseName, FileName, Size, TableName, FirstColumn, SecondColumn, FirstValue, SecondValue };

// One letter per action, in the order the user meets them (Create Database,
// Create Table, Add Record, Get DataSet, Get Selected): o works, e shows an
// error.
struct BadInput {
  const char* what;
  Edit edit;
  QString text;
  const char* outcome;
};

std::vector<BadInput> BadInputs() {
  const QString lone = QString(QChar(0xD800)) + u"одинокий"_qs + QChar(0xDC00);
  return {
      {"quotation mark in the database name", Edit::DatabaseName, u"Quote\"d Db"_qs, "ooooo"},
      {"brackets, semicolon and comment in the database name", Edit::DatabaseName,
       u"[x]; DROP TABLE \"Canary\"; --"_qs, "ooooo"},
      {"comment openers and a marker in the database name", Edit::DatabaseName, u"/* :x --"_qs, "ooooo"},
      {"database name of 129 characters", Edit::DatabaseName, u"д"_qs.repeated(129), "eeeee"},
      {"empty database name", Edit::DatabaseName, u""_qs, "eeeee"},
      {"quotation mark and semicolon in the file name", Edit::FileName, u"C:\\a\"b;--.mdf"_qs, "ooooo"},
      // The stand-in puts a database without a file name in its data directory.
      {"empty file name", Edit::FileName, u""_qs, "ooooo"},
      {"size that is not a number", Edit::Size, u"abc"_qs, "ooooo"},
      {"hexadecimal size", Edit::Size, u"0x10"_qs, "ooooo"},
      {"statement smuggled into the table name", Edit::TableName, u"T\"; DROP TABLE \"Canary\"; --"_qs, "ooooo"},
      {"table name of 129 characters", Edit::TableName, u"t"_qs.repeated(129), "oeeee"},
      {"empty table name", Edit::TableName, u""_qs, "oeeee"},
      {"parameter marker as a column name", Edit::FirstColumn, u":x"_qs, "ooooo"},
      {"brackets and a quotation mark in a column name", Edit::SecondColumn, u"[b]\"c"_qs, "ooooo"},
      {"two columns of one name", Edit::FirstColumn, u"Second"_qs, "oeeee"},
      {"empty column name", Edit::SecondColumn, u""_qs, "oeeee"},
      {"statement smuggled into a value", Edit::FirstValue, u"'); DROP TABLE \"Canary\"; --"_qs, "ooooo"},
      {"markers and comment openers in a value", Edit::FirstValue, u":a :b :: /* -- ;"_qs, "ooooo"},
      {"value of 10,000 characters", Edit::FirstValue, u"ж"_qs.repeated(10000), "ooeoo"},
      {"value of exactly 50 code units, all surrogate pairs", Edit::SecondValue, u"😀"_qs.repeated(25), "ooooo"},
      {"unpaired surrogates in a value", Edit::SecondValue, lone, "ooooo"},
      {"nothing unusual, after all the rest", Edit::None, u""_qs, "ooooo"},
  };
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Edit1->setText(QString::fromStdString(server.OleDbConnectionString()));
    AddCanary(u"master");
  }

  QLineEdit* EditFor(Edit edit) {
    switch (edit) {
      case Edit::DatabaseName: return f.EditDatabaseName;
      case Edit::FileName: return f.EditDatabaseFilename;
      case Edit::Size: return f.SpinEditDatabaseSize;
      case Edit::TableName: return f.EditTableName;
      case Edit::FirstColumn: return f.Edit1ColumnName;
      case Edit::SecondColumn: return f.Edit2ColumnName;
      case Edit::FirstValue: return f.EditFirstName;
      case Edit::SecondValue: return f.EditLastName;
      case Edit::None: return nullptr;
    }
    return nullptr;
  }

  // Ordinary values for every edit, a database of its own for each case.
  void Reset(int number) {
    const QString name = u"Case"_qs + QString::number(number);
    f.EditDatabaseName->setText(name);
    f.EditDatabaseFilename->setText(u"C:\\"_qs + name + u".mdf"_qs);
    f.SpinEditDatabaseSize->setText(u"5"_qs);
    f.EditTableName->setText(u"T"_qs);
    f.Edit1ColumnName->setText(u"First"_qs);
    f.Edit2ColumnName->setText(u"Second"_qs);
    f.EditFirstName->setText(u"значение"_qs);
    f.EditLastName->setText(u"值"_qs);
  }

  // A table with one row in the database, when the database exists.
  void AddCanary(const std::u16string& database) {
    try {
      master.Execute(u"USE " + QuoteName(database) +
                     u"; CREATE TABLE \"Canary\" (Id INT IDENTITY(1,1) NOT NULL, \"Word\" NVARCHAR(50), "
                     u"PRIMARY KEY (Id)); INSERT INTO \"Canary\" (\"Word\") VALUES (N'жив')");
      canaries.push_back(database);
    } catch (const OdbcError&) {
      // no such database: nothing to guard there
    }
  }

  void ExpectCanariesUntouched(const char* after) {
    for (const auto& database : canaries) {
      try {
        EXPECT_EQ(master.Execute(u"USE " + QuoteName(database) + u"; SELECT Id, \"Word\" FROM \"Canary\"").rows,
                  (std::vector<OdbcRow>{{u"1", u"жив"}}))
            << "canary in " << ToUtf8(database) << " after " << after;
      } catch (const OdbcError& error) {
        ADD_FAILURE() << "canary in " << ToUtf8(database) << " after " << after << ": " << error.what();
      }
    }
  }

  test::TestServer server;
  OdbcClient master{server.OdbcConnectionString()};
  std::vector<std::u16string> canaries;
  WindowDriver window;
  TFormQuillmoor& f = window.Form();
};

TEST_F(BadInputTest, EveryActionWorksOrShowsTheServersErrorAndTouchesNothingElse) {
  const auto inputs = BadInputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    const BadInput& input = inputs[i];
    SCOPED_TRACE(input.what);
    Reset(static_cast<int>(i));
    if (QLineEdit* edit = EditFor(input.edit)) edit->setText(input.text);
    QPushButton* actions[] = {f.ButtonCreateDatabase, f.ButtonCreateTable, f.ButtonAddRecord, f.ButtonGetDataSet,
                              f.ButtonGetSelected};
    for (size_t a = 0; a < std::size(actions); ++a) {
      window.Click(actions[a]);
      const QStringList reports = window.TakeReports();
      if (input.outcome[a] == 'o') {
        EXPECT_TRUE(reports.isEmpty()) << actions[a]->text().toStdString() << ": "
                                       << reports.join(u" | "_qs).toStdString();
      } else {
        ASSERT_EQ(reports.size(), 1) << actions[a]->text().toStdString();
        EXPECT_GT(reports[0].size(), 1) << actions[a]->text().toStdString();
      }
      if (a == 0) AddCanary(f.EditDatabaseName->text().toStdU16String());
    }
    if (std::string(input.outcome) == "ooooo") {
      const QString prefix = u"1,"_qs + f.EditFirstName->text() + u',' + f.EditLastName->text() + u',';
      EXPECT_TRUE(f.Memo1->Text().startsWith(prefix)) << f.Memo1->Text().toStdString();
    }
    ExpectCanariesUntouched(input.what);
  }
  RecordProperty("bad_inputs", static_cast<int>(inputs.size()));
}

}  // namespace
}  // namespace quillmoor::reliability
