// The TDS front through real clients (FreeTDS tsql, FreeTDS ODBC, python3-tds)
// and raw sockets, over the echo engine, so that every byte the clients send
// comes back where the test can see it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/server/ChildProcess.h"
#include "tests/server/RawTdsClient.h"
#include "tests/server/TdsBuilders.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;
namespace tds = quillmoor::tds;

namespace {

const char* const kVersions[] = {"7.1", "7.2", "7.3", "7.4"};

class EchoServerTest : public ::testing::Test {
 protected:
  TestServer server{std::filesystem::path(QUILLMOOR_ECHO_SERVER_PATH)};

  ProcessResult Tsql(const std::string& input, const std::string& version = "7.4") {
    return RunProcess({"tsql", "-H", server.Host(), "-p", std::to_string(server.Port()), "-U", "someone", "-P", ""},
                      input, {"TDSVER=" + version});
  }
};

}  // namespace

TEST_F(EchoServerTest, TsqlRunsBatchesAndShowsErrorsAtEveryVersion) {
  for (const char* version : kVersions) {
    const auto result = Tsql("ROWS 3\ngo\nRAISE 208\ngo\nexit\n", version);
    EXPECT_EQ(result.exitCode, 0) << version << result.output;
    EXPECT_NE(result.output.find("person 2"), std::string::npos) << version << result.output;
    EXPECT_NE(result.output.find("(3 rows affected)"), std::string::npos) << version;
    EXPECT_NE(result.output.find("Msg 208 (severity 16, state 1) from ECHO"), std::string::npos) << version;
  }
}

TEST_F(EchoServerTest, OdbcParametersArriveTypedAtEveryVersion) {
  const std::u16string text = u"Ж\u0410\U0001F600 e\u0301 \u05E9\u05DC\u05D5\u05DD";
  for (const char* version : kVersions) {
    OdbcClient client(server.OdbcConnectionString("master", version));
    const auto result =
        client.Execute(u"INSERT INTO t (a, b) VALUES (?, ?)", {text, OdbcTimestamp(2026, 12, 22, 1, 2, 3, 997)});
    ASSERT_EQ(result.rows.size(), 1u) << version;
    const auto& row = result.rows[0];
    ASSERT_EQ(row.size(), 3u) << version;
    EXPECT_EQ(*row[0], u"INSERT INTO t (a, b) VALUES (@P1, @P2)") << version;
    EXPECT_EQ(*row[1], text) << version;
    EXPECT_EQ(row[2]->substr(0, 23), u"2026-12-22 01:02:03.997") << version << ToUtf8(*row[2]);
  }
}

TEST_F(EchoServerTest, OdbcPreparedStatementsRunOncePerParameterSet) {
  OdbcClient client(server.OdbcConnectionString());
  const auto results = client.ExecutePreparedRepeatedly(u"SELECT ?", {{std::u16string(u"first")}, {std::u16string(u"second")}});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(*results[0].rows.at(0).at(1), u"first");
  EXPECT_EQ(*results[1].rows.at(0).at(1), u"second");
}

// FreeTDS keeps the key flag of COLINFO to itself (it has no
// SQL_CA_SS_COLUMN_KEY), so through ODBC only the base names show.
TEST_F(EchoServerTest, OdbcLearnsBaseTableAndColumnInBrowseMode) {
  OdbcClient client(server.OdbcConnectionString());
  const auto plain = client.Execute(u"ROWS 2");
  EXPECT_EQ(plain.columns.at(0).baseTable, u"");
  client.Execute(u"SET NO_BROWSETABLE ON");
  const auto browse = client.Execute(u"ROWS 2");
  ASSERT_EQ(browse.columns.size(), 2u);
  EXPECT_EQ(browse.columns[0].baseTable, u"People");
  EXPECT_EQ(browse.columns[1].baseColumn, u"FullName");
  EXPECT_EQ(browse.rows.size(), 2u);
}

TEST_F(EchoServerTest, LargeRowSetsStreamAcrossPackets) {
  OdbcClient client(server.OdbcConnectionString());
  const auto result = client.Execute(u"ROWS 20000");
  ASSERT_EQ(result.rows.size(), 20000u);
  EXPECT_EQ(*result.rows[19999][0], u"20000");
  EXPECT_EQ(*result.rows[19999][1], u"person 20000");
  EXPECT_FALSE(result.rows[2][1].has_value());
  // A long parameter value crosses packets on the way in.
  const std::u16string longText(100000, u'\u044F');
  const auto echoed = *client.Execute(u"SELECT ?", {longText}).rows.at(0).at(1);
  EXPECT_EQ(echoed.size(), longText.size());
  EXPECT_TRUE(echoed == longText);
}

TEST_F(EchoServerTest, OdbcCancelStopsARunningStatementAndTheConnectionGoesOn) {
  OdbcClient client(server.OdbcConnectionString());
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller([&client] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    client.CancelRunning();
  });
  try {
    client.Execute(u"WAIT");
    ADD_FAILURE() << "the statement was not cancelled";
  } catch (const OdbcError& e) {
    EXPECT_EQ(e.state, "HY008") << e.what();
  }
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(client.Execute(u"ROWS 1").rows.size(), 1u);
}

TEST_F(EchoServerTest, ErrorsReachOdbcWithNumberAndText) {
  OdbcClient client(server.OdbcConnectionString());
  try {
    client.Execute(u"RAISE 2627");
    ADD_FAILURE() << "no error";
  } catch (const OdbcError& e) {
    EXPECT_EQ(e.nativeError, 2627);
    EXPECT_NE(e.text.find(u"Raised error 2627 in RAISE 2627."), std::u16string::npos) << e.what();
  }
}

TEST_F(EchoServerTest, PythonTdsRoundTripsAtEveryVersion) {
  const auto result = RunProcess({"/usr/bin/python3", QUILLMOOR_ECHO_CLIENT_SCRIPT, server.Host(),
                                  std::to_string(server.Port())},
                                 "");
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(EchoServerTest, MissingDatabaseIsRefusedWith4060) {
  try {
    OdbcClient client(server.OdbcConnectionString("missing"));
    ADD_FAILURE() << "connected to a missing database";
  } catch (const OdbcError& e) {
    EXPECT_TRUE(e.Has(4060)) << e.what();
    EXPECT_NE(e.text.find(u"Cannot open database \"missing\" requested by the login."), std::u16string::npos)
        << e.what();
  }
}

TEST_F(EchoServerTest, LoginFromAnotherUserIsRefusedWith18456) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  const auto result = RunProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "tsql", "-H",
                                  server.Host(), "-p", std::to_string(server.Port()), "-U", "intruder", "-P", ""},
                                 "ROWS 1\ngo\nexit\n", {"TDSVER=7.4"});
  EXPECT_NE(result.output.find("Login failed for user 'intruder'"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("person 1"), std::string::npos);
  EXPECT_EQ(Tsql("ROWS 1\ngo\nexit\n").exitCode, 0);
}

// Once encryption is agreed, a login in the clear is not served: the server
// closes instead of falling back to plain text.
TEST_F(EchoServerTest, AClientThatAgreedToEncryptionCannotLogInInTheClear) {
  for (uint8_t wish : {0, 1, 3}) {
    RawTdsClient raw(server.Host(), server.Port());
    raw.Send(Packet(tds::PacketType::Prelogin, PreloginRequest(wish)));
    EXPECT_EQ(PreloginEncryption(raw.ReadMessage()), wish == 0 ? 0 : 1) << int{wish};
    raw.Send(Packet(tds::PacketType::Login7, Login7Payload(tds::Code(tds::TdsVersion::V7_4), u"raw", u"", u"master")));
    EXPECT_TRUE(raw.ReadMessage().empty()) << int{wish};
    EXPECT_TRUE(raw.ServerCloses()) << int{wish};
  }
}

TEST_F(EchoServerTest, MalformedInputClosesOnlyThatConnection) {
  using Bytes = std::vector<uint8_t>;
  auto lengthLies = Packet(tds::PacketType::SqlBatch, Bytes(40, 0x41));
  lengthLies[3] = 200;  // claims more than is sent, then the client goes away
  quillmoor::tds::ByteWriter unknownType;
  AllHeaders(unknownType);
  unknownType.U16(0xFFFF);
  unknownType.U16(10);
  unknownType.U16(0);
  unknownType.U8(0);
  unknownType.U8(0);
  unknownType.U8(0x99);
  quillmoor::tds::ByteWriter oddText;
  AllHeaders(oddText);
  oddText.Raw("ABC", 3);
  // Full-size packets that never end their message.
  auto endless = [](tds::PacketType type, size_t count) {
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) {
      const auto packet = Packet(type, Bytes(32767 - 8, 0x41), tds::PacketStatus::Normal);
      bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
  };
  const struct {
    const char* what;
    bool login;
    Bytes bytes;
  } cases[] = {
      {"a login message beyond the size a login needs", false, endless(tds::PacketType::Login7, 5)},
      {"a request beyond the message cap", true, endless(tds::PacketType::SqlBatch, 2100)},
      {"not TDS at all", false, Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'}},
      {"length below the header", false, Bytes{18, 1, 0, 4, 0, 0, 1, 0}},
      {"PRELOGIN option outside the message", false, Packet(tds::PacketType::Prelogin, Bytes{0x00, 0x00, 0x40, 0x00, 0x06, 0xFF})},
      {"truncated LOGIN7", false, Packet(tds::PacketType::Login7, Bytes(30, 0))},
      {"packet longer than its bytes", true, lengthLies},
      {"unknown parameter type", true, Packet(tds::PacketType::Rpc, unknownType.Bytes())},
      {"unknown packet type", true, Packet(0x55, Bytes(4, 0))},
      {"odd-length batch text", true, Packet(tds::PacketType::SqlBatch, oddText.Bytes())},
  };
  for (const auto& c : cases) {
    RawTdsClient raw(server.Host(), server.Port());
    if (c.login) {
      ASSERT_FALSE(raw.Login().empty()) << c.what;
    }
    raw.Send(c.bytes);
    raw.CloseWrite();
    EXPECT_TRUE(raw.ServerCloses()) << c.what;
  }
  OdbcClient client(server.OdbcConnectionString());
  EXPECT_EQ(client.Execute(u"ROWS 2").rows.size(), 2u);
}

// A request the client abandons half-sent (the ignore bit, as tedious cancels
// one it has not finished writing) gets a final DONE, and the connection
// serves the next request.
TEST_F(EchoServerTest, AnAbandonedRequestIsAnsweredWithDone) {
  RawTdsClient raw(server.Host(), server.Port());
  ASSERT_FALSE(raw.Login().empty());
  quillmoor::tds::ByteWriter batch;
  AllHeaders(batch);
  for (char16_t c : std::u16string(u"ROWS 1")) batch.U16(c);
  auto abandoned = Packet(tds::PacketType::SqlBatch, batch.Bytes(), tds::PacketStatus::Normal);
  const auto ignoreBit = Packet(tds::PacketType::SqlBatch, {}, tds::PacketStatus::EOM | tds::PacketStatus::IGNORE);
  abandoned.insert(abandoned.end(), ignoreBit.begin(), ignoreBit.end());
  raw.Send(abandoned);
  EXPECT_EQ(raw.ReadMessage(), (std::vector<uint8_t>{0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  raw.Send(Packet(tds::PacketType::SqlBatch, batch.Bytes()));
  const auto answer = raw.ReadMessage();
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer[0], 0x81);  // COLMETADATA: the batch ran
}

TEST_F(EchoServerTest, ASlowClientHoldsUpNobody) {
  RawTdsClient idle(server.Host(), server.Port());
  idle.Send({18, 0, 0, 100});  // half a header, then nothing
  RawTdsClient loggedIn(server.Host(), server.Port());
  ASSERT_FALSE(loggedIn.Login().empty());
  OdbcClient client(server.OdbcConnectionString());
  EXPECT_EQ(client.Execute(u"ROWS 1").rows.size(), 1u);
}

TEST(ServerShutdown, SigtermLetsTheRunningStatementFinishThenExitsCleanly) {
  TestServer server{std::filesystem::path(QUILLMOOR_ECHO_SERVER_PATH)};
  OdbcClient busy(server.OdbcConnectionString());
  OdbcClient idle(server.OdbcConnectionString());
  int exitStatus = -1;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    exitStatus = server.Stop();
  });
  const auto result = busy.Execute(u"SLEEP 1500");
  stopper.join();
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(*result.rows[0][0], u"slept");
  EXPECT_EQ(exitStatus, 0);
  EXPECT_THROW(RawTdsClient(server.Host(), server.Port()), std::runtime_error);
}

TEST(ServerCommandLine, RefusesBadStartsWithOneLineAndNonZeroExit) {
  TestServer running{std::filesystem::path(QUILLMOOR_ECHO_SERVER_PATH)};
  const std::string program = QUILLMOOR_ECHO_SERVER_PATH;
  const std::string dir = running.DataDirectory().string();
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--data-dir", dir, "--listen", "127.0.0.1:" + std::to_string(running.Port())}, "cannot listen on"},
      {{"--data-dir", dir, "--listen", "0.0.0.0:0"}, "only loopback"},
      {{"--data-dir", "/proc/version/data", "--listen", "127.0.0.1:0"}, "data directory"},
      {{"--listen", "127.0.0.1:0"}, "--data-dir is required"},
      {{"--data-dir", dir, "--listen", "127.0.0.1:99999"}, "--listen takes HOST:PORT"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = RunProcess(argv, "", {}, std::chrono::seconds(10));
    EXPECT_NE(result.exitCode, 0) << c.says;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
  }
  EXPECT_EQ(running.Stop(), 0);  // SIGTERM is a clean exit
}
