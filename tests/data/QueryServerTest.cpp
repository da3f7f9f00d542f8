// The data-access layer against a real quillmoor-server through unixODBC and
// the FreeTDS driver.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QDateTime>
#include <filesystem>
#include <fstream>
#include <QLocale>

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/FieldText.h"
#include "data/Query.h"
#include "steps/Statements.h"
#include "tests/server/Relay.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServer.h"

namespace quillmoor::data {
namespace {

const QString kFirstName = QString::fromUtf16(u"\u041A\u0410\u0422A\u041B\u041E\u0413\u0418, \u0416\u0423\u0420\u041D\u0410\u041B\u042B");
const QString kLastName = QString::fromUtf16(u"\u7A0E\u52A1\u4EE3\u7406");

// The window's wiring: BeforeConnect copies the panel's text in before every attempt.
class Session {
 public:
  explicit Session(QString connectionString) : edit1(std::move(connectionString)) {
    connection.BeforeConnect = [this](Connection& c) {
      ++connectAttempts;
      c.SetConnectionString(edit1);
    };
  }
  void Lines(const QStringList& lines) {
    query.SQL().Clear();
    for (const QString& line : lines) query.SQL().Add(line);
  }
  // Runs the batch once per value, its parameter a wide string (NULL for a
  // null QString).
  void InsertEach(const QStringList& batch, const QString& parameter, const QStringList& values) {
    for (const QString& value : values) {
      Lines(batch);
      query.Params().ParamByName(parameter).dataType = DataType::WideString;
      if (!value.isNull()) query.Params().ParamByName(parameter).value = value;
      query.ExecSQL();
    }
  }
  QString Error(const std::function<void()>& action) {
    try {
      action();
    } catch (const DataError& e) {
      return e.message();
    }
    return u"(no error)"_qs;
  }

  QString edit1;
  int connectAttempts = 0;
  Connection connection{u"ADOConnection1"_qs};
  Query query{u"ADOQuery1"_qs, connection};
};

class QueryServerTest : public testing::Test {
 protected:
  QString ConnectionString() const { return QString::fromStdString(server_.OleDbConnectionString()); }

  // The first three batches of the window with its design values.
  void CreateDesignTable(Session& s) {
    s.Lines(steps::CreateDatabaseLines(u"MyDatabase"_qs, u"C:\\MyDatabase.mdf"_qs, 5));
    s.query.ExecSQL();
    s.Lines(steps::CreateTableLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs));
    s.query.ExecSQL();
  }
  void AddRecord(Session& s, const QString& first, const QString& last, const QDateTime& when) {
    s.Lines(steps::AddRecordLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs));
    s.query.Params().ParamByName(u"a"_qs).dataType = DataType::WideString;
    s.query.Params().ParamByName(u"a"_qs).value = first;
    s.query.Params().ParamByName(u"b"_qs).dataType = DataType::WideString;
    s.query.Params().ParamByName(u"b"_qs).value = last;
    s.query.Params().ParamByName(u"c"_qs).dataType = DataType::DateTime;
    s.query.Params().ParamByName(u"c"_qs).value = when;
    s.query.ExecSQL();
  }
  void OpenDesignTable(Session& s) {
    s.Lines(steps::SelectTableLines(u"MyDatabase"_qs, u"MyTable"_qs));
    s.query.Open();
  }

  test::TestServer server_;
};

TEST_F(QueryServerTest, DesignBatchesCarryUnicodeThereAndBack) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  const QDateTime when(QDate(2026, 12, 22), QTime(15, 4, 5, 250));
  AddRecord(s, kFirstName, kLastName, when);
  OpenDesignTable(s);

  ASSERT_TRUE(s.query.Active());
  ASSERT_EQ(s.query.FieldCount(), 4);
  EXPECT_EQ(s.query.FieldAt(0).Def().name, u"Id"_qs);
  EXPECT_EQ(s.query.FieldAt(0).Def().kind, FieldKind::AutoIncrement);
  EXPECT_TRUE(s.query.FieldAt(0).Def().readOnly);
  EXPECT_EQ(s.query.FieldAt(1).Def().kind, FieldKind::WideString);
  EXPECT_EQ(s.query.FieldAt(3).Def().kind, FieldKind::DateTime);
  ASSERT_EQ(s.query.RecordCount(), 1);
  EXPECT_EQ(s.query.FieldByName(u"ID"_qs).AsWideText(), u"1"_qs);
  EXPECT_EQ(s.query.FieldByName(u"firstname"_qs).AsWideText(), kFirstName);
  EXPECT_EQ(s.query.FieldByName(u"LastName"_qs).AsWideText(), kLastName);
  EXPECT_EQ(s.query.FieldByName(u"Date"_qs).AsWideText(),
            FieldTextFormatter(QLocale::system()).DateTimeText(Timestamp{2026, 12, 22, 15, 4, 5, 0}));
}

TEST_F(QueryServerTest, EmptyTextStaysEmptyAndAnUntypedParameterIsNull) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  AddRecord(s, QString(u""_qs), kLastName, QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
  s.Lines({u"USE \"MyDatabase\";"_qs, u"INSERT INTO \"MyTable\" (\"FirstName\", \"LastName\", \"Date\") VALUES (:a, :b, :c)"_qs});
  s.query.Params().ParamByName(u"a"_qs).value = u"typeless"_qs;
  s.query.ExecSQL();
  const auto idsWhere = [&](const QString& condition) {
    s.Lines({u"USE \"MyDatabase\";"_qs, u"SELECT \"Id\", \"Date\" FROM \"MyTable\" WHERE "_qs + condition});
    s.query.Open();
    QStringList ids;
    for (int row = 0; row < s.query.RecordCount(); ++row) ids.append(s.query.CellText(row, 0) + u' ' + s.query.CellText(row, 1));
    return ids;
  };
  const QString midnight = FieldTextFormatter(QLocale::system()).DateTimeText(Timestamp{2026, 1, 2, 0, 0, 0, 0});
  EXPECT_EQ(idsWhere(u"\"FirstName\" = ''"_qs), QStringList{u"1 "_qs + midnight});
  EXPECT_EQ(idsWhere(u"\"FirstName\" IS NULL"_qs), QStringList{u"2 "_qs});
}

TEST_F(QueryServerTest, DateTimeParametersKeepTheirMilliseconds) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  const QDateTime when(QDate(2026, 12, 22), QTime(15, 4, 5, 250));
  AddRecord(s, kFirstName, kLastName, when);
  const auto rowsAt = [&](const QDateTime& moment) {
    s.Lines({u"USE \"MyDatabase\";"_qs, u"SELECT \"Id\" FROM \"MyTable\" WHERE \"Date\" = :c"_qs});
    s.query.Params().ParamByName(u"c"_qs).dataType = DataType::DateTime;
    s.query.Params().ParamByName(u"c"_qs).value = moment;
    s.query.Open();
    return s.query.RecordCount();
  };
  EXPECT_EQ(rowsAt(when), 1);
  EXPECT_EQ(rowsAt(when.addMSecs(-250)), 0);
}

// Values of unbounded columns are read in pieces; longer than one piece here.
TEST_F(QueryServerTest, LongTextsComeBackWhole) {
  Session s(ConnectionString());
  s.Lines({u"CREATE DATABASE \"Long\""_qs});
  s.query.ExecSQL();
  s.Lines({u"USE \"Long\";"_qs, u"CREATE TABLE \"Notes\" (\"Id\" INT IDENTITY(1,1) PRIMARY KEY, \"Body\" NVARCHAR(MAX))"_qs});
  s.query.ExecSQL();
  const QString longText = (kFirstName + QString::fromUtf16(u"\U0001F384") + kLastName).repeated(500);
  s.InsertEach({u"USE \"Long\";"_qs, u"INSERT INTO \"Notes\" (\"Body\") VALUES (:body)"_qs}, u"body"_qs,
               {longText, u""_qs, QString()});
  s.Lines({u"USE \"Long\";"_qs, u"SELECT \"Body\", \"Id\" FROM \"Notes\""_qs});
  s.query.Open();
  ASSERT_EQ(s.query.RecordCount(), 3);
  EXPECT_EQ(s.query.CellText(0, 0), longText);
  EXPECT_EQ(s.query.CellText(0, 1), u"1"_qs);
  EXPECT_EQ(s.query.CellText(1, 0), QString());
  EXPECT_EQ(s.query.CellText(2, 1), u"3"_qs);
}

// Values of sized columns come back exact: a wide value filling its column
// to the last code unit (ending in a surrogate pair), an empty one, a NULL,
// and text of a code-page column beside them.
TEST_F(QueryServerTest, SizedColumnsComeBackExact) {
  Session s(ConnectionString());
  s.Lines({u"CREATE DATABASE \"Sized\""_qs});
  s.query.ExecSQL();
  s.Lines({u"USE \"Sized\";"_qs,
           u"CREATE TABLE \"T\" (\"Id\" INT IDENTITY(1,1) PRIMARY KEY, \"W\" NVARCHAR(50), \"A\" VARCHAR(20))"_qs});
  s.query.ExecSQL();
  const QString full = kLastName.repeated(12) + QString::fromUtf16(u"\U0001F384");
  ASSERT_EQ(full.size(), 50);
  const QStringList values = {full, u""_qs, QString()};
  s.InsertEach({u"USE \"Sized\";"_qs, u"INSERT INTO \"T\" (\"W\", \"A\") VALUES (:w, 'café à 5 €')"_qs}, u"w"_qs,
               values);
  s.Lines({u"USE \"Sized\";"_qs, u"SELECT \"W\", \"A\" FROM \"T\""_qs});
  s.query.Open();
  ASSERT_EQ(s.query.RecordCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(s.query.CellText(row, 0), values[row]) << row;
    EXPECT_EQ(s.query.CellText(row, 1), u"café à 5 €"_qs) << row;
  }
}

// Columns of other types than the design table's read as the grid and the
// memo show them: BIT as True or False, BIGINT whole, NCHAR with its padding.
TEST_F(QueryServerTest, BitBigintAndNcharColumnsReadAsTheirText) {
  Session s(ConnectionString());
  s.Lines({u"CREATE DATABASE \"Typed\""_qs});
  s.query.ExecSQL();
  s.Lines({u"USE \"Typed\";"_qs, u"CREATE TABLE \"T\" (\"B\" BIT, \"G\" BIGINT, \"N\" NCHAR(4))"_qs});
  s.query.ExecSQL();
  s.Lines({u"USE \"Typed\";"_qs,
           u"INSERT INTO \"T\" (\"B\", \"G\", \"N\") VALUES (1, 4294967296, N'ab'), (0, -5, NULL)"_qs});
  s.query.ExecSQL();
  s.Lines({u"USE \"Typed\";"_qs, u"SELECT \"B\", \"G\", \"N\" FROM \"T\""_qs});
  s.query.Open();
  ASSERT_EQ(s.query.RecordCount(), 2);
  EXPECT_EQ(s.query.FieldAt(0).Def().kind, FieldKind::Boolean);
  EXPECT_EQ(s.query.FieldAt(1).Def().kind, FieldKind::Integer);
  EXPECT_EQ(s.query.FieldAt(2).Def().kind, FieldKind::WideString);
  const QString expected[2][3] = {{u"True"_qs, u"4294967296"_qs, u"ab  "_qs}, {u"False"_qs, u"-5"_qs, {}}};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(s.query.CellText(row, column), expected[row][column]) << row << "," << column;
}

TEST_F(QueryServerTest, CursorMovesOverEmptyOneAndThreeRows) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  int added = 0;
  for (int rows : {0, 1, 3}) {
    for (; added < rows; ++added) AddRecord(s, u"n"_qs + QString::number(added + 1), kLastName, QDateTime::currentDateTime());
    OpenDesignTable(s);
    QStringList walked;
    for (s.query.First(); !s.query.Eof(); s.query.Next()) walked.append(s.query.FieldByName(u"FirstName"_qs).AsWideText());
    QStringList expected;
    for (int i = 1; i <= rows; ++i) expected.append(u"n"_qs + QString::number(i));
    EXPECT_EQ(walked, expected) << rows << " rows";
    EXPECT_EQ(s.query.CurrentRow(), rows - 1);
    s.query.Next();
    EXPECT_TRUE(s.query.Eof());
    EXPECT_EQ(s.query.FieldByName(u"Id"_qs).AsWideText(), rows == 0 ? QString() : QString::number(rows));
  }
}

TEST_F(QueryServerTest, ErrorTexts) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  struct Case {
    QStringList lines;
    bool open;
    QString message;
  };
  const Case cases[] = {
      // Only an error of the first result is shown as the server gave it.
      {{u"SELECT * FROM \"Missing\";"_qs}, true, u"Invalid object name 'Missing'"_qs},
      {{u"USE \"MyDatabase\";"_qs, u"SELECT * FROM \"Missing\""_qs}, true,
       u"ADOQuery1: CommandText does not return a result set"_qs},
      {{u"USE \"NoSuchDatabase\";"_qs, u"SELECT * FROM \"MyTable\""_qs}, true,
       u"Database 'NoSuchDatabase' does not exist. Make sure that the name is entered correctly"_qs},
      {{u"USE \"MyDatabase\";"_qs}, true, u"ADOQuery1: CommandText does not return a result set"_qs},
      {{u"SELECT 1 AS \"One\";"_qs, u"SELECT * FROM \"Missing\""_qs}, true, u"Invalid object name 'Missing'"_qs},
      // The error of a later statement of the batch surfaces too.
      {{u"USE \"MyDatabase\";"_qs, u"SELECT 1;"_qs, u"SELECT * FROM \"Missing\""_qs}, false,
       u"Invalid object name 'Missing'"_qs},
  };
  for (const Case& c : cases) {
    s.Lines(c.lines);
    EXPECT_EQ(s.Error([&] { c.open ? s.query.Open() : void(s.query.ExecSQL()); }), c.message) << c.lines.join(u' ').toStdString();
    EXPECT_FALSE(s.query.Active());
    EXPECT_EQ(s.query.SQL().Lines(), c.lines);
  }
  EXPECT_EQ(s.Error([&] { s.query.FieldByName(u"Id"_qs); }), u"ADOQuery1: Field 'Id' not found"_qs);
  EXPECT_EQ(s.Error([&] { s.query.First(); }), u"ADOQuery1: Cannot perform this operation on a closed dataset"_qs);
  OpenDesignTable(s);
  EXPECT_EQ(s.Error([&] { s.query.FieldByName(u"Nope"_qs); }), u"ADOQuery1: Field 'Nope' not found"_qs);
  s.Lines(steps::AddRecordLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs));
  EXPECT_FALSE(s.query.Active());
  EXPECT_EQ(s.Error([&] { s.query.Params().ParamByName(u"d"_qs); }), u"ADOQuery1: Parameter 'd' not found"_qs);
}

TEST_F(QueryServerTest, LoginErrorsShowTheServersReason) {
  const QString base = ConnectionString();
  Session wrongCatalog(base + u";Password=hunter2;Initial Catalog=NoSuchDatabase"_qs);
  wrongCatalog.Lines({u"SELECT 1"_qs});
  const QString message = wrongCatalog.Error([&] { wrongCatalog.query.Open(); });
  EXPECT_EQ(message, u"Cannot open database \"NoSuchDatabase\" requested by the login. The login failed"_qs);

  // The design's integrated login, by a user without a Kerberos ticket.
  ASSERT_EQ(setenv("KRB5CCNAME", "FILE:/nonexistent/quillmoor-no-ticket", 1), 0);
  Session integrated(base + u";Integrated Security=SSPI"_qs);
  integrated.Lines({u"SELECT 1"_qs});
  EXPECT_EQ(integrated.Error([&] { integrated.query.Open(); }),
            u"The integrated login (Integrated Security=SSPI) needs a Kerberos ticket for this user (run kinit), or "
            "give User ID and Password instead"_qs);
  unsetenv("KRB5CCNAME");

  Session otherProvider(u"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb"_qs);
  otherProvider.Lines({u"SELECT 1"_qs});
  EXPECT_EQ(otherProvider.Error([&] { otherProvider.query.Open(); }),
            u"Provider cannot be found. It may not be properly installed"_qs);
}

TEST_F(QueryServerTest, ReconnectsAfterAFailedFirstConnectAndKeepsAGoodOne) {
  Session s(u"Provider=SQLNCLI10.1;Data Source=127.0.0.1,1;User ID=quillmoor;Connect Timeout=5"_qs);
  s.Lines({u"SELECT 1 AS One"_qs});
  EXPECT_EQ(s.Error([&] { s.query.Open(); }),
            u"Cannot connect to SQL Server at 127.0.0.1,1: the server is unavailable or does not exist, or it does not "
            "accept TCP/IP connections"_qs);
  EXPECT_FALSE(s.connection.Connected());

  // A value holding ';' and a keyword stays one value and cannot redirect the driver.
  s.edit1 = ConnectionString() + u";Application Name=\"x;DRIVER={Nope\""_qs;
  s.query.Open();
  EXPECT_EQ(s.query.FieldByName(u"One"_qs).AsWideText(), u"1"_qs);
  EXPECT_EQ(s.connectAttempts, 2);

  s.edit1 = u"Provider=Nothing"_qs;
  s.query.Open();
  EXPECT_EQ(s.connectAttempts, 2);
  EXPECT_TRUE(s.connection.Connected());
}

// Provider=MSDASQL reaches the server through a data source of the user's
// odbc.ini, or through a driver named with ODBC's own keywords.
TEST_F(QueryServerTest, MsdasqlConnectsThroughADataSourceOrANamedDriver) {
  test::TemporaryDirectory home("quillmoor-odbcini");
  const std::filesystem::path odbcIni = home.Path() / "odbc.ini";
  {
    std::ofstream ini(odbcIni);
    ini << "[quillmoor test]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=" << server_.Port()
        << "\nTDS_Version=7.4\nClientCharset=UTF-8\n";
  }
  ASSERT_EQ(setenv("ODBCINI", odbcIni.c_str(), 1), 0);
  const QString port = QString::number(server_.Port());
  const QString strings[] = {
      u"Provider=MSDASQL;DSN=quillmoor test;UID=quillmoor;Initial Catalog=master"_qs,
      u"Provider=MSDASQL.1;Data Source=quillmoor test;User ID=quillmoor"_qs,
      u"Provider=MSDASQL;Driver={FreeTDS};Server=127.0.0.1;Port="_qs + port +
          u";TDS_Version=7.4;ClientCharset=UTF-8;UID=quillmoor"_qs,
  };
  for (const QString& text : strings) {
    Session s(text);
    s.Lines({QString::fromUtf16(u"SELECT N'\u7A0E' AS One")});
    s.query.Open();
    EXPECT_EQ(s.query.FieldByName(u"One"_qs).AsWideText(), QString::fromUtf16(u"\u7A0E")) << text.toStdString();
  }
  Session missing(u"Provider=MSDASQL;DSN=no such source"_qs);
  missing.Lines({u"SELECT 1"_qs});
  EXPECT_EQ(missing.Error([&] { missing.query.Open(); }),
            u"Data source name not found and no default driver specified"_qs);
  unsetenv("ODBCINI");
}

// The OLE DB keys for encryption reach the server's TLS: what a relay
// between the two sees holds neither the login nor the text of the batch and
// its answer; the same session with Encrypt=no shows the batch but not the
// login.
TEST_F(QueryServerTest, UseEncryptionForDataWithATrustedCertificateEncryptsTheTraffic) {
  const QString probe = u"quillmoor-wire-probe-0815"_qs;
  auto wireOf = [&](const QString& encryption) {
    test::Relay relay(server_.Host(), server_.Port());
    Session s(u"Provider=SQLNCLI10.1;User ID=probe-login-4711;Initial Catalog=master;Data Source=127.0.0.1,"_qs +
              QString::number(relay.Port()) + encryption);
    s.Lines({u"SELECT N'"_qs + probe + u"' AS Probe"_qs});
    s.query.Open();
    EXPECT_EQ(s.query.FieldByName(u"Probe"_qs).AsWideText(), probe) << encryption.toStdString();
    return relay.Captured();
  };
  const std::vector<uint8_t> login = test::Utf16Bytes(u"probe-login-4711");
  const std::vector<uint8_t> text = test::Utf16Bytes(probe.toStdU16String());

  const std::vector<uint8_t> encrypted = wireOf(u";Use Encryption for Data=True;Trust Server Certificate=True"_qs);
  ASSERT_GT(encrypted.size(), 500u);
  EXPECT_FALSE(test::Contains(encrypted, login));
  EXPECT_FALSE(test::Contains(encrypted, text));

  // Without encryption of the data the login, password and all, is still encrypted.
  const std::vector<uint8_t> plain = wireOf(u";Encrypt=no"_qs);
  EXPECT_TRUE(test::Contains(plain, text));
  EXPECT_FALSE(test::Contains(plain, login));
}

// A server that went away leaves a dead link behind: the failure says so,
// and the next need connects afresh with the text the panel holds then.
TEST_F(QueryServerTest, ABrokenLinkIsClosedAndTheNextNeedConnectsAgain) {
  Session s(ConnectionString());
  s.Lines({u"SELECT 1 AS One"_qs});
  s.query.Open();
  ASSERT_EQ(s.connectAttempts, 1);

  ASSERT_EQ(server_.Stop(), 0);
  EXPECT_EQ(s.Error([&] { s.query.ExecSQL(); }), u"Communication link failure"_qs);
  EXPECT_FALSE(s.connection.Connected());

  server_.Restart();
  s.edit1 = ConnectionString();
  s.query.Open();
  EXPECT_EQ(s.query.FieldByName(u"One"_qs).AsWideText(), u"1"_qs);
  EXPECT_EQ(s.connectAttempts, 2);
}

// Counts what a grid bound to the query is told.
struct CountingObserver : QueryObserver {
  void DataSetChanged() override { ++dataSetChanges; }
  void CurrentRowChanged(int row) override { lastRow = row; }
  int dataSetChanges = 0;
  int lastRow = -2;
};

TEST_F(QueryServerTest, DeletesTheCurrentRowThroughTheTableKey) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  for (const QString& name : {u"one"_qs, u"two"_qs, u"three"_qs}) AddRecord(s, name, kLastName, QDateTime::currentDateTime());
  OpenDesignTable(s);
  ASSERT_TRUE(s.query.CanModify());
  CountingObserver grid;
  s.query.AddObserver(&grid);
  s.query.MoveTo(1);
  s.query.Delete();
  EXPECT_EQ(s.query.RecordCount(), 2);
  EXPECT_EQ(s.query.FieldByName(u"FirstName"_qs).AsWideText(), u"three"_qs);
  EXPECT_EQ(grid.dataSetChanges, 1);
  EXPECT_EQ(grid.lastRow, 1);
  s.query.SQL().Clear();
  EXPECT_EQ(grid.dataSetChanges, 2);
  s.query.RemoveObserver(&grid);

  OpenDesignTable(s);
  ASSERT_EQ(s.query.RecordCount(), 2);
  EXPECT_EQ(s.query.CellText(0, 0), u"1"_qs);
  EXPECT_EQ(s.query.CellText(1, 0), u"3"_qs);

  s.Lines({u"SELECT 1 AS One"_qs});
  s.query.Open();
  EXPECT_FALSE(s.query.CanModify());
}

// The key is learned by describing the opened text again without running
// it (its parameters go along); afterwards statements run for real again.
TEST_F(QueryServerTest, LearningTheKeyLeavesTheConnectionRunningStatements) {
  Session s(ConnectionString());
  CreateDesignTable(s);
  AddRecord(s, u"one"_qs, kLastName, QDateTime::currentDateTime());
  OpenDesignTable(s);
  ASSERT_TRUE(s.query.CanModify());
  AddRecord(s, u"two"_qs, kLastName, QDateTime::currentDateTime());

  s.Lines({steps::UseDatabaseLine(u"MyDatabase"_qs), u"SELECT * FROM MyTable WHERE FirstName = :a"_qs});
  s.query.Params().ParamByName(u"a"_qs).dataType = DataType::WideString;
  s.query.Params().ParamByName(u"a"_qs).value = u"one"_qs;
  s.query.Open();
  ASSERT_EQ(s.query.RecordCount(), 1);
  ASSERT_TRUE(s.query.CanModify());
  s.query.Delete();
  AddRecord(s, u"three"_qs, kLastName, QDateTime::currentDateTime());

  OpenDesignTable(s);
  ASSERT_EQ(s.query.RecordCount(), 2);
  EXPECT_EQ(s.query.CellText(0, 1), u"two"_qs);
  EXPECT_EQ(s.query.CellText(1, 1), u"three"_qs);
  EXPECT_EQ(s.connectAttempts, 1);
}

}  // namespace
}  // namespace quillmoor::data
