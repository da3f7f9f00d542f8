// Faults between the window and its server: the server gone while the window
// is open or in the middle of a large "Get DataSet", and peers that are no
// server at all. Each click ends with an error in the error box within the
// connect (15 s) and command (30 s) timeouts, and the window keeps working.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <iostream>
#include <thread>

#include "app/DBGrid.h"
#include "tests/reliability/FakePeer.h"
#include "tests/reliability/WindowDriver.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

using test::OdbcClient;

namespace {

using namespace std::chrono_literals;

// The connect timeout plus time for the error box; a command may also use
// its own 30 s.
constexpr auto kConnectLimit = 20s;
constexpr auto kCommandLimit = 50s;
constexpr int kLargeRowCount = 100000;

QString ConnectionStringForPort(int port) {
  return u"Provider=SQLNCLI10.1;User ID=quillmoor;Initial Catalog=master;Data Source=127.0.0.1,"_qs +
         QString::number(port);
}

class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Edit1->setText(QString::fromStdString(server.OleDbConnectionString()));
    f.EditTableName->setText(u"Rows"_qs);
    f.Edit1ColumnName->setText(u"First"_qs);
    f.Edit2ColumnName->setText(u"Second"_qs);
  }

  // Clicks and expects one error report within the limit.
  void ExpectErrorWithin(QPushButton* button, std::chrono::milliseconds limit) {
    const auto took = window.Click(button);
    const QStringList reports = window.TakeReports();
    ASSERT_EQ(reports.size(), 1) << button->text().toStdString();
    EXPECT_GT(reports[0].size(), 1);
    EXPECT_NE(reports[0].toStdString(), "Unknown error.") << "says nothing of what went wrong";
    EXPECT_LE(took, limit) << reports[0].toStdString();
    std::cout << button->text().toStdString() << ": \"" << reports[0].toStdString() << "\" after " << took.count()
              << " ms\n";
  }

  // Clicks and expects it to be over within the limit, any error explained.
  void ExpectAnswerWithin(QPushButton* button, std::chrono::milliseconds limit) {
    EXPECT_LE(window.Click(button), limit);
    for (const QString& report : window.TakeReports()) EXPECT_GT(report.size(), 1);
  }

  // Starts the server again (perhaps on another port) and points the window
  // at it: the open connection is gone; whatever the next click says, it
  // says it in time and the window goes on.
  void ExpectAnswerAfterRestart() {
    server.Restart();
    f.Edit1->setText(QString::fromStdString(server.OleDbConnectionString()));
    ExpectAnswerWithin(f.ButtonGetDataSet, kCommandLimit);
  }

  // Points the window at the server again and expects "Create Database" to
  // work: the window is still usable after the fault.
  void ExpectUsableAgainst(const test::TestServer& target, const QString& database) {
    f.Edit1->setText(QString::fromStdString(target.OleDbConnectionString()));
    f.EditDatabaseName->setText(database);
    f.EditDatabaseFilename->setText(u"C:\\"_qs + database + u".mdf"_qs);
    window.Click(f.ButtonCreateDatabase);
    EXPECT_EQ(window.TakeReportText(), "");
  }

  // Rows of two full NVARCHAR(50) texts into the window's table, 2,000 to
  // a batch in one transaction: some 20 MB on the wire, more than the socket
  // buffers hold, so that a read of them takes long enough to be cut.
  void FillRows(int count) {
    OdbcClient database(server.OdbcConnectionString("MyDatabase"));
    std::u16string batch = u"BEGIN TRANSACTION;";
    for (int i = 0; i < 2000; ++i) {
      batch += u"INSERT INTO \"Rows\" (\"First\", \"Second\") VALUES (N'" + std::u16string(50, u'Ж') + u"', N'" +
               std::u16string(50, u'漢') + u"');";
    }
    batch += u"COMMIT;";
    for (int done = 0; done < count; done += 2000) database.Execute(batch);
  }

  test::TestServer server;
  WindowDriver window;
  TFormQuillmoor& f = window.Form();
};

TEST_F(FaultsTest, ServerStoppedWhileTheWindowIsOpen) {
  window.Click(f.ButtonCreateDatabase);
  window.Click(f.ButtonCreateTable);
  ASSERT_EQ(window.TakeReportText(), "");
  ASSERT_EQ(server.Stop(), 0);
  ExpectErrorWithin(f.ButtonAddRecord, kCommandLimit);
  ExpectErrorWithin(f.ButtonGetDataSet, kCommandLimit);
  EXPECT_FALSE(f.ADOQuery1->Active());

  ExpectAnswerAfterRestart();
}

TEST_F(FaultsTest, ServerKilledInTheMiddleOfALargeGetDataSet) {
  window.Click(f.ButtonCreateDatabase);
  window.Click(f.ButtonCreateTable);
  ASSERT_EQ(window.TakeReportText(), "");
  FillRows(kLargeRowCount);

  const auto whole = window.Click(f.ButtonGetDataSet);
  ASSERT_EQ(window.TakeReportText(), "");
  ASSERT_EQ(f.ADOQuery1->RecordCount(), kLargeRowCount);

  // Kill the server halfway through the same read.
  std::thread killer([&] {
    std::this_thread::sleep_for(whole / 2);
    server.Kill();
  });
  const auto took = window.Click(f.ButtonGetDataSet);
  killer.join();
  const QStringList reports = window.TakeReports();
  EXPECT_LE(took, kCommandLimit);
  if (reports.isEmpty()) {
    EXPECT_EQ(f.ADOQuery1->RecordCount(), kLargeRowCount) << "the read finished before the kill, so it is whole";
  } else {
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(f.ADOQuery1->Active()) << "a failed open leaves the query closed";
    const QAbstractItemModel* grid = f.DBGrid1->model();
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), u""_qs) << "the grid shows rows of a closed query";
  }
  std::cout << "full read " << whole.count() << " ms; killed after " << (whole / 2).count() << " ms: "
            << (reports.isEmpty() ? "it had finished" : reports[0].toStdString()) << '\n';
  ExpectAnswerAfterRestart();
}

TEST_F(FaultsTest, NothingListensOnThePort) {
  ClosedPort nothing;
  f.Edit1->setText(ConnectionStringForPort(nothing.Port()));
  ExpectErrorWithin(f.ButtonCreateDatabase, kConnectLimit);
  ExpectUsableAgainst(server, u"AfterNothing"_qs);
}

struct WrongPeer {
  const char* what;
  std::string reply;
  FakePeer::After after;
};

void PrintTo(const WrongPeer& peer, std::ostream* out) { *out << peer.what; }

class WrongPeerTest : public FaultsTest, public ::testing::WithParamInterface<WrongPeer> {};

TEST_P(WrongPeerTest, SomethingThatIsNotATdsServerAnswers) {
  FakePeer peer(GetParam().reply, GetParam().after);
  f.Edit1->setText(ConnectionStringForPort(peer.Port()));
  ExpectErrorWithin(f.ButtonCreateDatabase, kConnectLimit);
  ExpectUsableAgainst(server, u"AfterWrongPeer"_qs);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, WrongPeerTest,
    ::testing::Values(
        WrongPeer{"WebServer", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                  FakePeer::After::Close},
        WrongPeer{"GarbageInATdsHeader",
                  std::string("\x04\x01\x00\x10\x00\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff", 16),
                  FakePeer::After::KeepOpen},
        WrongPeer{"ClosesAtOnce", "", FakePeer::After::Close},
        WrongPeer{"Silence", "", FakePeer::After::KeepOpen}),
    [](const ::testing::TestParamInfo<WrongPeer>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillmoor::reliability
