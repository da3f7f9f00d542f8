// Where data files go, and how start-up settles a creation cut short.
#include <sqlite3.h>

#include <fstream>

#include "EngineFixture.h"
#include "server/engine/DataFile.h"

namespace quillmoor::server::testing {
namespace {

TEST(DataFilePathTest, WindowsPathsMapIntoTheDataDirectoryAndNothingClimbsOut) {
  const std::filesystem::path data = "/srv/data";
  struct Case {
    const char16_t* client;
    const char* local;  // nullptr: refused
  };
  const Case cases[] = {
      {u"C:\\MyDatabase.mdf", "/srv/data/c/MyDatabase.mdf"},
      {u"d:/Sub\\Dir/x.mdf", "/srv/data/d/Sub/Dir/x.mdf"},
      {u"C:\\a\\..\\b\\.\\x.mdf", "/srv/data/c/b/x.mdf"},
      {u"C:\\\u0414\u0430\u043D\u043D\u044B\u0435\\\u7A0E.mdf", "/srv/data/c/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5/\xE7\xA8\x8E.mdf"},
      {u"/tmp/plain.mdf", "/tmp/plain.mdf"},
      {u"C:\\..\\x.mdf", nullptr},
      {u"C:\\a\\..\\..\\x.mdf", nullptr},
      {u"MyDatabase.mdf", nullptr},
      {u"C:MyDatabase.mdf", nullptr},
      {u"\\\\server\\share\\x.mdf", nullptr},
      {u"C:\\", nullptr},
      {u"", nullptr},
      {u"/../etc/x.mdf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.client));
    std::optional<std::filesystem::path> mapped = MapDataFilePath(data, c.client);
    if (c.local) {
      ASSERT_TRUE(mapped);
      EXPECT_EQ(mapped->string(), c.local);
    } else {
      EXPECT_FALSE(mapped);
    }
  }
  EXPECT_FALSE(MapDataFilePath(data, std::u16string(u"C:\\x") + char16_t(0xD800) + u".mdf"));
  EXPECT_FALSE(MapDataFilePath(data, std::u16string(u"C:\\x\0y.mdf", 11)));
}

// Puts the catalogue in the state a crash between the steps of CREATE
// DATABASE leaves: the entry still marked as being created.
void MarkCreating(const std::filesystem::path& master, const std::filesystem::path& file, const std::string& token) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(master.c_str(), &db), SQLITE_OK);
  const char16_t name[] = u"Crashed";
  const char16_t key[] = u"crashed";
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO qm_databases(name, name_key, file, client_file, state, token)"
                     " VALUES (?1, ?2, ?3, ?1, 'creating', ?4)",
                     -1, &insert, nullptr);
  sqlite3_bind_blob(insert, 1, name, 14, SQLITE_STATIC);
  sqlite3_bind_blob(insert, 2, key, 14, SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, file.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 4, token.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

TEST_F(EngineTest, ACreationCutShortIsForgottenAtStartUpAndCanBeRetried) {
  engine.reset();
  std::filesystem::path file = dataDirectory / "c" / "Crashed.mdf";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(PendingDataFilePath(file)) << "half-written";
  MarkCreating(dataDirectory / "master.mdf", file, "token-of-the-lost-creation");
  engine = Engine::Open(dataDirectory);
  EXPECT_FALSE(std::filesystem::exists(PendingDataFilePath(file)));
  auto session = Connect();
  EXPECT_EQ(Run(*session, u"USE Crashed").errors.at(0).number, 911);
  RunOk(*session, u"CREATE DATABASE Crashed ON (NAME = C, FILENAME = 'C:\\Crashed.mdf', SIZE = 1)");
  RunOk(*session, u"USE Crashed");
}

TEST_F(EngineTest, ACreationWhoseFileIsInPlaceIsFinishedAtStartUp) {
  engine.reset();
  std::filesystem::path file = dataDirectory / "c" / "Crashed.mdf";
  std::filesystem::create_directories(file.parent_path());
  CreateDataFile(file, 0, "token-of-the-finished-file", ServerCollation(), u"C:\\Crashed.mdf");
  MarkCreating(dataDirectory / "master.mdf", file, "token-of-the-finished-file");
  engine = Engine::Open(dataDirectory);
  auto session = Connect();
  RunOk(*session, u"USE Crashed; CREATE TABLE T (Id INT)");
}

TEST_F(EngineTest, AFileThatIsNotOursIsNeverTakenOver) {
  engine.reset();
  std::filesystem::path file = dataDirectory / "c" / "Crashed.mdf";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "someone else's file";
  MarkCreating(dataDirectory / "master.mdf", file, "our-token");
  engine = Engine::Open(dataDirectory);
  auto session = Connect();
  EXPECT_EQ(Run(*session, u"USE Crashed").errors.at(0).number, 911);
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "someone else's file");
}

TEST_F(EngineTest, SizesAndTheDefaultFile) {
  auto session = Connect();
  RunOk(*session, u"CREATE DATABASE Small ON (NAME = S, FILENAME = 'C:\\s.mdf', SIZE = 512 KB)\n"
                  u"CREATE DATABASE Big ON (NAME = B, FILENAME = N'C:\\b.mdf', SIZE = 3MB)\n"
                  u"CREATE DATABASE [Plain/../Name]");
  EXPECT_GE(std::filesystem::file_size(dataDirectory / "c" / "s.mdf"), 512u * 1024);
  EXPECT_LT(std::filesystem::file_size(dataDirectory / "c" / "s.mdf"), 3u * 1024 * 1024);
  EXPECT_GE(std::filesystem::file_size(dataDirectory / "c" / "b.mdf"), 3u * 1024 * 1024);
  EXPECT_TRUE(std::filesystem::exists(dataDirectory / "Plain____Name_5905b710.mdf"));
  // The reserved space is reused by data rather than added to.
  auto reservedSize = std::filesystem::file_size(dataDirectory / "c" / "b.mdf");
  RunOk(*session, u"USE Big; CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V NVARCHAR(MAX))");
  for (int i = 0; i < 20; ++i)
    RunOk(*session, u"INSERT INTO T (V) VALUES (@v)", {Text(u"v", std::u16string(20'000, u'v'), -1)});
  RunOk(*session, u"USE master");
  session.reset();
  EXPECT_EQ(std::filesystem::file_size(dataDirectory / "c" / "b.mdf"), reservedSize);
}

}  // namespace
}  // namespace quillmoor::server::testing
