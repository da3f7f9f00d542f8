// Requests that once crashed the server, harmed another database or dropped
// the session, sent by a raw TDS client and by clients we did not write:
// each is refused with SQL Server's number, the session and every other one
// go on, and the files pass SQLite's integrity check afterwards.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "server/tds/ByteWriter.h"
#include "tests/reliability/ServerProcess.h"
#include "tests/reliability/SqliteFiles.h"
#include "tests/server/ChildProcess.h"
#include "tests/server/RawTdsClient.h"
#include "tests/server/TdsBuilders.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {
namespace {

using Bytes = std::vector<uint8_t>;
using test::RawTdsClient;

constexpr uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

// A message cut into packets of 4096 bytes, the last one ending it.
Bytes Packets(uint8_t type, const Bytes& payload) {
  constexpr size_t kRoom = 4096 - 8;
  Bytes out;
  size_t at = 0;
  uint8_t id = 1;
  do {
    const size_t n = std::min(kRoom, payload.size() - at);
    const bool last = at + n == payload.size();
    const size_t length = n + 8;
    const uint8_t header[8] = {type, static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length), 0, 0, id++, 0};
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), payload.begin() + static_cast<ptrdiff_t>(at), payload.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < payload.size());
  return out;
}

Bytes Batch(const std::u16string& text) {
  tds::ByteWriter w;
  test::AllHeaders(w);
  w.Utf16(text);
  return Packets(Code(tds::PacketType::SqlBatch), w.Bytes());
}

void NVarChar(tds::ByteWriter& w, std::u16string_view name, std::u16string_view value) {
  w.BVarChar(name);
  w.U8(0);
  w.U8(Code(tds::DataType::NVARCHARTYPE));
  w.U16(8000);
  w.Raw(kCollation, 5);
  w.U16(static_cast<uint16_t>(value.size() * 2));
  w.Utf16(value);
}

// sp_executesql by id with its statement, declarations and the bytes of the
// values that follow (each a parameter as the wire has it).
Bytes ExecuteSql(std::u16string_view statement, std::u16string_view declarations, const Bytes& values) {
  tds::ByteWriter w;
  test::AllHeaders(w);
  w.U16(tds::ProcIDSwitch);
  w.U16(Code(tds::ProcId::Sp_ExecuteSql));
  w.U16(0);
  NVarChar(w, u"", statement);
  NVarChar(w, u"", declarations);
  Bytes payload = w.Bytes();
  payload.insert(payload.end(), values.begin(), values.end());
  return Packets(Code(tds::PacketType::Rpc), payload);
}

// One parameter "@v" with these type and value bytes.
Bytes Value(std::initializer_list<uint8_t> typeAndValue) {
  tds::ByteWriter w;
  w.BVarChar(u"@v");
  w.U8(0);
  for (uint8_t b : typeAndValue) w.U8(b);
  return w.Bytes();
}

std::u16string Repeat(std::u16string_view piece, size_t times) {
  std::u16string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The session answers a query with its row.
bool Serves(RawTdsClient& client) {
  client.Send(Batch(u"SELECT 1"));
  const Bytes answer = client.ReadMessage();
  return !answer.empty() && answer[0] == 0x81 && !test::HasError(answer, 0);
}

std::u16string SelfRecursiveQuery() { return u"EXEC sp_executesql @q, N'@q nvarchar(max)', @q"; }

class HostileClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(raw.Login().empty());
    ASSERT_FALSE(bystander.Login().empty());
    bystander.Send(Batch(u"CREATE DATABASE A ON (NAME = A, FILENAME = 'C:\\a.mdf', SIZE = 1); USE A; "
                         u"CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT); INSERT INTO T (V) VALUES (1)"));
    ASSERT_FALSE(test::HasError(bystander.ReadMessage(), 0));
  }

  // Stops the server and checks every file it wrote.
  void ExpectCleanFiles() {
    EXPECT_EQ(server.Stop(), 0);
    const auto files = ServerDatabaseFiles(server.DataDirectory());
    EXPECT_GE(files.size(), 2u);
    for (const auto& file : files) EXPECT_EQ(IntegrityCheck(file), "ok") << file;
  }

  test::TestServer server;
  RawTdsClient raw{server.Host(), server.Port()};
  RawTdsClient bystander{server.Host(), server.Port()};
};

TEST_F(HostileClientsTest, EachRequestIsRefusedWithItsNumberAndEverySessionGoesOn) {
  const std::u16string query = SelfRecursiveQuery();
  std::u16string constants = u"SELECT 1" + Repeat(u", 1", 4096);
  std::u16string wide = u"CREATE TABLE Wide (C0 INT";
  for (int i = 1; i <= 4096; ++i) wide += u", C" + Wide(std::to_string(i)) + u" INT";
  wide += u")";
  // Another session holds A's table in a transaction for the lock case.
  RawTdsClient holder(server.Host(), server.Port());
  ASSERT_FALSE(holder.Login().empty());
  holder.Send(Batch(u"USE A; BEGIN TRAN; INSERT INTO T (V) VALUES (2)"));
  ASSERT_FALSE(test::HasError(holder.ReadMessage(), 0));

  const struct {
    const char* what;
    Bytes request;
    int32_t error;
  } cases[] = {
      {"self-recursive sp_executesql",
       [&] {
         tds::ByteWriter w;
         NVarChar(w, u"@q", query);
         return ExecuteSql(query, u"@q nvarchar(max)", w.Bytes());
       }(),
       217},
      {"100,000 nested parentheses", Batch(u"SELECT " + Repeat(u"(", 100000) + u"1" + Repeat(u")", 100000)), 191},
      {"a DATETIME before 1753", ExecuteSql(u"SELECT @v", u"@v datetime", Value({0x6F, 8, 8, 0x45, 0x2E, 0xFF, 0xFF, 0, 0, 0, 0})),
       8023},
      {"a DATETIME2 at 24:00", ExecuteSql(u"SELECT @v", u"@v datetime2(0)", Value({0x2A, 0, 6, 0x80, 0x51, 0x01, 0, 0, 0})),
       8023},
      {"an NVARCHAR of three bytes",
       ExecuteSql(u"SELECT @v", u"@v nvarchar(5)", Value({0xE7, 10, 0, 0x09, 0x04, 0xD0, 0x00, 0x34, 3, 0, 0x41, 0, 0x42})),
       8016},
      {"a data file on another database's -wal",
       Batch(u"CREATE DATABASE Intruder ON (NAME = I, FILENAME = 'C:\\a.mdf-wal', SIZE = 1)"), 5170},
      {"a data file on the catalogue's -shm",
       Batch(u"CREATE DATABASE Intruder ON (NAME = I, FILENAME = '" +
             Wide((server.DataDirectory() / "master.mdf-shm").string()) + u"', SIZE = 1)"),
       5170},
      {"a folder that does not exist", Batch(u"CREATE DATABASE Nowhere ON (NAME = N, FILENAME = 'C:\\no\\n.mdf')"), 5133},
      {"4097 columns in a select list", Batch(constants), 1056},
      {"4097 columns in a table", Batch(wide), 1702},
      {"SET LOCK_TIMEOUT 0 before a held table", Batch(u"SET LOCK_TIMEOUT 0; INSERT INTO A.dbo.T (V) VALUES (3)"), 1222},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    raw.Send(c.request);
    EXPECT_TRUE(test::HasError(raw.ReadMessage(), c.error));
    EXPECT_TRUE(Serves(raw));
    EXPECT_TRUE(Serves(bystander));
  }
  holder.Send(Batch(u"COMMIT"));
  EXPECT_FALSE(test::HasError(holder.ReadMessage(), 0));
  ExpectCleanFiles();
}

// The same requests through clients we did not write, each with its own way
// of sending them, in one session that goes on after each refusal.
TEST_F(HostileClientsTest, RealClientsHearTheNumbersAndKeepTheirSessions) {
  const std::string pytdsJob =
      "{\"host\":\"" + server.Host() + "\",\"port\":" + std::to_string(server.Port()) + ",\"tds\":\"7.2\",\"steps\":["
      "{\"sql\":\"EXEC sp_executesql %s, N'@q nvarchar(max)', @q = %s\","
      "\"params\":[\"EXEC sp_executesql @q, N'@q nvarchar(max)', @q\",\"EXEC sp_executesql @q, N'@q nvarchar(max)', @q\"],"
      "\"error\":[217,\"nesting level exceeded (limit 32)\"]},"
      "{\"sql\":\"CREATE DATABASE Intruder ON (NAME = I, FILENAME = 'C:\\\\a.mdf-journal')\","
      "\"error\":[1802,\"Cannot create file 'C:\\\\a.mdf-journal' because it already exists\"]},"
      "{\"sql\":\"SELECT " + std::string(2000, '(') + "1" + std::string(2000, ')') + "\",\"rows\":[[\"1\"]]},"
      "{\"sql\":\"SELECT V FROM A.dbo.T\",\"rows\":[[\"1\"]]}]}";
  const test::ProcessResult pytds = test::RunProcess({"/usr/bin/python3", QUILLMOOR_ENGINE_CLIENT_SCRIPT}, pytdsJob);
  EXPECT_EQ(pytds.exitCode, 0) << pytds.output;

  const std::string tediousJob =
      "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(server.Port()) + ",\"encrypt\":false,\"steps\":["
      "{\"sql\":\"SELECT V FROM A.dbo.T WHERE V = @v\",\"params\":[{\"name\":\"v\",\"type\":\"NVarChar\",\"value\":\"x\"}],"
      "\"error\":245},"
      "{\"sql\":\"SELECT V FROM A.dbo.T\",\"cancel\":true},"
      "{\"sql\":\"SELECT V FROM A.dbo.T\",\"rows\":[[1]]}]}";
  const test::ProcessResult tedious =
      test::RunProcess({"node", "--no-deprecation", QUILLMOOR_TEDIOUS_CLIENT_SCRIPT}, tediousJob, {}, std::chrono::seconds(40));
  EXPECT_EQ(tedious.exitCode, 0) << tedious.output;

  // FreeTDS at TDS 7.2 sends a date-time parameter as DATETIME, whatever its year.
  test::OdbcClient odbc(server.OdbcConnectionString("master", "7.2"));
  try {
    odbc.Execute(u"SELECT ?", {test::OdbcTimestamp(1700, 1, 1, 0, 0, 0, 0)});
    ADD_FAILURE() << "a DATETIME of 1700 was taken";
  } catch (const test::OdbcError& error) {
    EXPECT_TRUE(error.Has(8023)) << test::ToUtf8(error.text);
  }
  EXPECT_EQ(odbc.Execute(u"SELECT V FROM A.dbo.T").rows.size(), 1u);
  EXPECT_TRUE(Serves(bystander));
  ExpectCleanFiles();
}

// A table whose rows make a response of several megabytes, far more than
// the sockets between client and server hold.
void FillLargeTable(RawTdsClient& client) {
  std::u16string batch = u"USE A; CREATE TABLE Big (Id INT IDENTITY PRIMARY KEY, V NVARCHAR(MAX)); BEGIN TRAN; ";
  const std::u16string row = u"INSERT INTO Big (V) VALUES (N'" + Repeat(u"x", 4000) + u"'); ";
  batch += Repeat(row, 2000) + u"COMMIT";
  client.Send(Batch(batch));
  ASSERT_FALSE(test::HasError(client.ReadMessage(std::chrono::seconds(60)), 0));
}

// The interrupted response ends with a DONE of its own; the acknowledgement
// is the next message, a DONE with the attention bit and nothing else.
TEST_F(HostileClientsTest, AnAttentionMidResultIsAcknowledgedInAMessageOfItsOwn) {
  FillLargeTable(bystander);
  raw.Send(Batch(u"SELECT V FROM A.dbo.Big"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  raw.Send(test::Packet(tds::PacketType::Attention, {}));
  const Bytes interrupted = raw.ReadMessage(std::chrono::seconds(30));
  ASSERT_GE(interrupted.size(), 13u);
  EXPECT_EQ(interrupted[0], 0x81);
  const Bytes lastDone(interrupted.end() - 13, interrupted.end());
  EXPECT_EQ(lastDone[0], 0xFD);
  EXPECT_EQ(lastDone[1] & 0x20, 0);
  EXPECT_EQ(raw.ReadMessage(), (Bytes{0xFD, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Serves(raw));
  ExpectCleanFiles();
}

// SIGTERM while a client has stopped reading a large result: the server
// gives the request a short grace, closes the connection under it and
// exits 0 with its files closed cleanly.
TEST(ServerStop, SigtermEndsEvenWhenAClientStoppedReading) {
  test::TemporaryDirectory directory("quillmoor-stop");
  ServerProcess server({"--data-dir", (directory.Path() / "data").string(), "--listen", "127.0.0.1:0"},
                       directory.Path());
  const std::string address = server.WaitForListening(std::chrono::seconds(20));
  ASSERT_FALSE(address.empty()) << server.Stderr();
  const int port = std::stoi(address.substr(address.rfind(':') + 1));
  RawTdsClient filler("127.0.0.1", port);
  ASSERT_FALSE(filler.Login().empty());
  filler.Send(Batch(u"CREATE DATABASE A ON (NAME = A, FILENAME = 'C:\\a.mdf', SIZE = 1)"));
  ASSERT_FALSE(test::HasError(filler.ReadMessage(), 0));
  FillLargeTable(filler);
  RawTdsClient stalled("127.0.0.1", port);
  ASSERT_FALSE(stalled.Login().empty());
  stalled.Send(Batch(u"SELECT V FROM A.dbo.Big"));  // and never read
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Terminate(std::chrono::seconds(20)), 0) << server.Stderr();
  for (const auto& file : ServerDatabaseFiles(directory.Path() / "data")) EXPECT_EQ(IntegrityCheck(file), "ok") << file;
}

// 50,000 rows in A.dbo.L, none of which a LongQuery matches.
void FillLongTable(RawTdsClient& client) {
  const std::u16string rows = u"INSERT INTO L (V) VALUES (-1)" + Repeat(u", (-1)", 999) + u"; ";
  client.Send(Batch(u"USE A; CREATE TABLE L (Id INT IDENTITY PRIMARY KEY, V INT); BEGIN TRAN; " + Repeat(rows, 50) +
                    u"COMMIT"));
  ASSERT_FALSE(test::HasError(client.ReadMessage(std::chrono::seconds(60)), 0));
}

// 20,000 terms that SQLite's virtual machine tries against each of the
// 50,000 rows, the last one alone true when it is Id > 0.
std::u16string LongCondition(std::u16string_view last) {
  std::u16string condition;
  for (int i = 0; i < 20'000; ++i) condition += u"V = " + Wide(std::to_string(i)) + u" OR ";
  return condition + std::u16string(last);
}

// A read that takes minutes and finds nothing.
std::u16string LongQuery() { return u"SELECT Id FROM A.dbo.L WHERE " + LongCondition(u"Id < 0"); }

// A statement that SQLite's compiler alone takes minutes over, which
// nothing interrupts: 100,000 constants in an OR chain on two columns.
std::u16string LongCompileQuery() {
  std::u16string query = u"SELECT Id FROM A.dbo.T WHERE Id < 0";
  for (int i = 0; i < 100'000; ++i) query += u" OR V > " + Wide(std::to_string(i));
  return query;
}

constexpr Bytes::value_type kAttentionDone[13] = {0xFD, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Reads messages until the attention's acknowledgement; false when none came.
bool ReadsAcknowledgement(RawTdsClient& client, std::chrono::seconds bound) {
  for (int i = 0; i < 4; ++i) {
    const Bytes message = client.ReadMessage(bound);
    if (message == Bytes(std::begin(kAttentionDone), std::end(kAttentionDone))) return true;
    if (message.empty() || test::HasError(message, 0)) return false;
  }
  return false;
}

// A cancel reaches a statement inside SQLite: the request ends with the
// acknowledgement alone, long before the statement would, a write leaves
// no row changed, and the session and a bystander are served afterwards.
TEST_F(HostileClientsTest, AnAttentionEndsAStatementRunningInsideSqlite) {
  FillLongTable(bystander);
  for (const std::u16string& statement :
       {LongQuery(), u"UPDATE A.dbo.L SET V = 5 WHERE " + LongCondition(u"Id > 0")}) {
    SCOPED_TRACE(test::ToUtf8(statement.substr(0, 20)));
    const auto start = std::chrono::steady_clock::now();
    raw.Send(Batch(statement));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    raw.Send(test::Packet(tds::PacketType::Attention, {}));
    EXPECT_TRUE(ReadsAcknowledgement(raw, std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Serves(raw));
    EXPECT_TRUE(Serves(bystander));
  }
  // The final DONE of the SELECT counts no rows.
  bystander.Send(Batch(u"SELECT Id FROM A.dbo.L WHERE V = 5"));
  const Bytes changed = bystander.ReadMessage();
  ASSERT_GE(changed.size(), 13u);
  EXPECT_EQ(Bytes(changed.end() - 13, changed.end()), (Bytes{0xFD, 0x10, 0, 0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  const std::string tediousJob =
      "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(server.Port()) + ",\"encrypt\":false,\"steps\":["
      "{\"sql\":\"" + test::ToUtf8(LongQuery()) + "\",\"cancel\":3000},"
      "{\"sql\":\"SELECT V FROM A.dbo.T\",\"rows\":[[1]]}]}";
  const test::ProcessResult tedious =
      test::RunProcess({"node", "--no-deprecation", QUILLMOOR_TEDIOUS_CLIENT_SCRIPT}, tediousJob, {}, std::chrono::seconds(40));
  EXPECT_EQ(tedious.exitCode, 0) << tedious.output;
  ExpectCleanFiles();
}

// SIGTERM while a statement runs inside SQLite, in its virtual machine (which
// the stop interrupts) or in its compiler (which the process leaves behind):
// the server exits 0 within its grace of a few seconds.
TEST(ServerStop, SigtermEndsAStatementRunningInsideSqlite) {
  for (const bool compiling : {false, true}) {
    SCOPED_TRACE(compiling ? "compiling" : "running");
    test::TemporaryDirectory directory("quillmoor-stop-long");
    ServerProcess server({"--data-dir", (directory.Path() / "data").string(), "--listen", "127.0.0.1:0"},
                         directory.Path());
    const std::string address = server.WaitForListening(std::chrono::seconds(20));
    ASSERT_FALSE(address.empty()) << server.Stderr();
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    RawTdsClient client("127.0.0.1", port);
    ASSERT_FALSE(client.Login().empty());
    client.Send(Batch(u"CREATE DATABASE A ON (NAME = A, FILENAME = 'C:\\a.mdf', SIZE = 1); USE A; "
                      u"CREATE TABLE T (Id INT IDENTITY PRIMARY KEY, V INT)"));
    ASSERT_FALSE(test::HasError(client.ReadMessage(), 0));
    if (!compiling) FillLongTable(client);
    client.Send(Batch(compiling ? LongCompileQuery() : LongQuery()));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Terminate(std::chrono::seconds(15)), 0) << server.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    for (const auto& file : ServerDatabaseFiles(directory.Path() / "data"))
      EXPECT_EQ(IntegrityCheck(file), "ok") << file;
  }
}

// Hundreds of sockets from another OS user that never log in leave the
// owner's slots alone.
TEST_F(HostileClientsTest, AnotherUsersSocketsDoNotLockTheOwnerOut) {
  if (geteuid() != 0) GTEST_SKIP() << "running a client as another OS user needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string command = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" +
                              std::to_string(nobody->pw_gid) +
                              " --clear-groups /usr/bin/python3 -c 'import socket, sys, time\n"
                              "held = [socket.create_connection((sys.argv[1], int(sys.argv[2]))) for _ in range(600)]\n"
                              "print(\"open\", flush=True)\n"
                              "time.sleep(3)' " +
                              server.Host() + " " + std::to_string(server.Port());
  FILE* flood = popen(command.c_str(), "r");
  ASSERT_NE(flood, nullptr);
  char line[16] = {};
  const bool opened = std::fgets(line, sizeof line, flood) && std::string(line) == "open\n";
  RawTdsClient owner(server.Host(), server.Port());
  const bool loggedIn = !owner.Login().empty();
  const bool served = loggedIn && Serves(owner);
  pclose(flood);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace quillmoor::reliability
