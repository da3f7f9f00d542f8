// Data files that would share a file on disk with another database's or the
// catalogue's, folders that do not exist, and the default file of every name.
#include <sqlite3.h>

#include <fstream>

#include "EngineFixture.h"
#include "server/engine/DataFile.h"

namespace quillmoor::server::testing {
namespace {

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class DataFileCollisionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    session = Connect();
    RunOk(*session, u"CREATE DATABASE A ON (NAME = A, FILENAME = 'C:\\a.mdf', SIZE = 1); USE A; "
                    u"CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V NVARCHAR(10)); INSERT INTO T (V) VALUES (N'kept'); "
                    u"USE master");
  }
  void ExpectAIntact() {
    auto other = Connect(u"A");
    RecordingSink rows = RunOk(*other, u"SELECT V FROM T");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(std::get<std::u16string>(rows.rows[0][0]), u"kept");
  }
  std::unique_ptr<Session> session;
};

TEST_F(DataFileCollisionTest, AFileBesideAnotherDatabasesOrTheCataloguesIsRefusedWith5170) {
  const std::string master = (dataDirectory / "master.mdf").string();
  RunOk(*session, u"CREATE DATABASE W ON (NAME = W, FILENAME = 'C:\\w.mdf-wal', SIZE = 1)");
  const std::u16string cases[] = {
      u"C:\\a.mdf",
      u"C:\\a.mdf-wal",      u"C:\\a.mdf-shm",
      u"C:\\a.mdf-journal",  u"C:\\a.mdf.creating",
      u"C:\\x\\..\\a.mdf-wal", u"C:\\w.mdf" /* its -wal is W's file */,
      Wide(master),          Wide(master + "-wal"),
      Wide(master + "-shm"), Wide(master + "-journal"),
  };
  for (const std::u16string& file : cases) {
    SCOPED_TRACE(Printable(file));
    RecordingSink sink = Run(*session, u"CREATE DATABASE Intruder ON (NAME = I, FILENAME = N'" + file + u"', SIZE = 1)");
    ASSERT_FALSE(sink.errors.empty());
    EXPECT_EQ(sink.errors[0].number, 5170);
    EXPECT_EQ(sink.errors[0].text, u"Cannot create file '" + file +
                                       u"' because it already exists. Change the file path or the file name, and "
                                       u"retry the operation.");
    EXPECT_EQ((sink.infos.empty() ? sink.errors.back() : sink.infos.back()).number, 1802);
  }
  ExpectAIntact();
}

TEST_F(DataFileCollisionTest, AFolderThatDoesNotExistIsRefusedWith5133) {
  const std::u16string missing = Wide((dataDirectory / "nowhere" / "x.mdf").string());
  for (const std::u16string& file : {std::u16string(u"C:\\NoSuchFolder\\x.mdf"), missing}) {
    SCOPED_TRACE(Printable(file));
    RecordingSink sink = Run(*session, u"CREATE DATABASE X ON (NAME = X, FILENAME = N'" + file + u"', SIZE = 1)");
    ASSERT_EQ(sink.errors.size(), 2u);
    EXPECT_EQ(sink.errors[0].number, 5133);
    EXPECT_EQ(sink.errors[0].text, u"Directory lookup for the file \"" + file +
                                       u"\" failed with the operating system error 2(The system cannot find the file "
                                       u"specified.).");
    EXPECT_EQ(sink.errors[1].number, 1802);
  }
  EXPECT_FALSE(std::filesystem::exists(dataDirectory / "c" / "NoSuchFolder"));
  EXPECT_FALSE(std::filesystem::exists(dataDirectory / "nowhere"));
  // The drive's own folder is made when missing.
  std::filesystem::remove_all(dataDirectory / "d");
  RunOk(*session, u"CREATE DATABASE OnD ON (NAME = D, FILENAME = 'D:\\d.mdf', SIZE = 1)");
  EXPECT_TRUE(std::filesystem::exists(dataDirectory / "d" / "d.mdf"));
}

TEST_F(DataFileCollisionTest, EveryNameGetsAReadableFileOfItsOwn) {
  struct Case {
    std::u16string name;
    std::string file;
  };
  const Case cases[] = {
      {u"Продажи", "Продажи.mdf"},
      {u"Покупки", "Покупки.mdf"},
      {u"销售", "销售.mdf"},
      {u"My_DB", "My_DB.mdf"},
      {u"My DB", "My_DB_51377807.mdf"},
      {u"Sales.2024", "Sales_2024_a0b96357.mdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunOk(*session, u"CREATE DATABASE [" + c.name + u"]");
    EXPECT_TRUE(std::filesystem::exists(dataDirectory / c.file));
    auto own = Connect(c.name);
    RunOk(*own, u"CREATE TABLE T (Id INT)");
  }
}

// A catalogue in which an earlier version let database B's file be A's -wal:
// neither is opened, so SQLite cannot truncate B through A, and the log says why.
TEST_F(DataFileCollisionTest, DatabasesSharingAFileAreNotOpenedAtStartUp) {
  session.reset();
  engine.reset();
  const std::filesystem::path intruder = dataDirectory / "c" / "a.mdf-wal";
  CreateDataFile(intruder, 0, "token-of-b", ServerCollation(), u"C:\\a.mdf-wal");
  const std::string before = [&] {
    std::ifstream in(intruder, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDirectory / "master.mdf").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO qm_databases(name, name_key, file, client_file, state, token)"
                     " VALUES (?1, ?1, ?2, ?1, 'online', 'token-of-b')",
                     -1, &insert, nullptr);
  sqlite3_bind_blob(insert, 1, u"b", 2, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, intruder.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::vector<std::string> log;
  engine = Engine::Open(dataDirectory, [&](std::string_view line) { log.emplace_back(line); });
  session = Connect();
  EXPECT_EQ(Run(*session, u"USE b").errors.at(0).number, 945);
  EXPECT_EQ(Run(*session, u"USE A").errors.at(0).number, 945);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "database A is not opened: its file " + (dataDirectory / "c" / "a.mdf").string() +
                        " shares a file on disk with database b");
  // Known without opening it; dropping it forgets b and leaves the files it shares alone.
  RecordingSink status = RunOk(*session, u"SELECT DATABASEPROPERTYEX('b', 'Status')");
  EXPECT_EQ(Printable(std::get<std::u16string>(status.rows.at(0).at(0))), "RECOVERY_PENDING");
  RunOk(*session, u"DROP DATABASE b");
  EXPECT_EQ(Run(*session, u"USE b").errors.at(0).number, 911);
  EXPECT_TRUE(std::filesystem::exists(dataDirectory / "c" / "a.mdf"));
  session.reset();
  engine.reset();
  std::ifstream in(intruder, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), before);
}

}  // namespace
}  // namespace quillmoor::server::testing
