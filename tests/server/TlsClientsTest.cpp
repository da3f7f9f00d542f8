// TLS through clients we did not write, each with its own settings: what
// each asks for is what travels encrypted, as a relay between client and
// server sees it, and the certificate the server shows is its own
// self-signed one or the one it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/server/ChildProcess.h"
#include "tests/server/Relay.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;
namespace fs = std::filesystem;

namespace {

// Both travel as UTF-16 on the wire: the user name in LOGIN7, the value in
// the request and its answer.
constexpr const char* kUser = "someone";  // as the python3-tds and tedious scripts log in
constexpr const char* kValue = "quillmoor-wire-probe-4711";

// ASCII text as UTF-16.
std::u16string Wide(const char* ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

ProcessResult Tsql(int port, const std::string& encryption) {
  TemporaryDirectory directory("quillmoor-freetds");
  const fs::path conf = directory.Path() / "freetds.conf";
  std::ofstream(conf) << "[probe]\nhost = 127.0.0.1\nport = " << port
                      << "\ntds version = 7.4\nencryption = " << encryption << "\n";
  ProcessResult result = RunProcess({"tsql", "-S", "probe", "-U", kUser, "-P", ""},
                                    std::string("SELECT N'") + kValue + "'\ngo\nexit\n", {"FREETDSCONF=" + conf.string()});
  // tsql ends with 0 whatever the server said; the value must have come back.
  if (result.output.find(std::string(kValue) + "\n") == std::string::npos) result.exitCode = 1;
  return result;
}

// python3-tds with tlsKeywords (cafile, validate_host, enc_login_only).
ProcessResult Pytds(const std::string& host, int port, const std::string& tlsKeywords) {
  const std::string job = "{\"host\":\"" + host + "\",\"port\":" + std::to_string(port) + ",\"tds\":\"7.4\",\"tls\":{" +
                          tlsKeywords + "},\"steps\":[{\"sql\":\"SELECT %s\",\"params\":[\"" + kValue +
                          "\"],\"rows\":[[\"" + kValue + "\"]]}]}";
  return RunProcess({"/usr/bin/python3", QUILLMOOR_ENGINE_CLIENT_SCRIPT}, job);
}

// tedious; encrypt is a JSON fragment ("" leaves tedious's default).
ProcessResult Tedious(int port, const std::string& encrypt, const std::string& steps) {
  const std::string job = "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(port) + encrypt +
                          ",\"steps\":[" + steps + "]}";
  return RunProcess({"node", "--no-deprecation", QUILLMOOR_TEDIOUS_CLIENT_SCRIPT}, job, {},
                    std::chrono::seconds(40));
}

std::string TediousProbeStep() {
  return std::string("{\"sql\":\"SELECT @v\",\"params\":[{\"name\":\"v\",\"type\":\"NVarChar\",\"value\":\"") + kValue +
         "\"}],\"rows\":[[\"" + kValue + "\"]]}";
}

// FreeTDS's ODBC driver with its Encryption keyword; exit code 0 when the
// value came back.
ProcessResult Odbc(int port, const std::string& encryption) {
  try {
    OdbcClient client("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::to_string(port) + ";UID=" + kUser +
                      ";PWD=;TDS_Version=7.4;ClientCharset=UTF-8;Encryption=" + encryption);
    const OdbcResult result = client.Execute(u"SELECT N'" + Wide(kValue) + u"'");
    const bool same = result.rows.size() == 1 && result.rows[0].at(0) == Wide(kValue);
    return {same ? 0 : 1, same ? "" : "wrong rows"};
  } catch (const std::exception& e) {
    return {1, e.what()};
  }
}

struct WireCase {
  const char* client;
  std::function<ProcessResult(int port)> run;
  bool loginHidden;  // the user name never in the clear
  bool valueHidden;  // nor the value, in the request or the answer
};

}  // namespace

// Each client's own way of asking, and what a relay between it and the
// server sees: nothing of the login or the value when the client asked for
// encryption, the value but not the login when it asked only for the login
// to be encrypted (FreeTDS's default, python3-tds's enc_login_only), both
// when it asked for none.
TEST(TlsOnTheWire, EachClientGetsTheEncryptionItAskedFor) {
  TestServer server;
  const std::string cafile = "\"cafile\":\"" + (server.DataDirectory() / "server-certificate.pem").string() + "\"";
  const WireCase cases[] = {
      {"tsql encryption = off", [](int port) { return Tsql(port, "off"); }, false, false},
      {"tsql encryption = request", [](int port) { return Tsql(port, "request"); }, true, false},
      {"tsql encryption = require", [](int port) { return Tsql(port, "require"); }, true, true},
      {"ODBC Encryption=off", [](int port) { return Odbc(port, "off"); }, false, false},
      {"ODBC Encryption=require", [](int port) { return Odbc(port, "require"); }, true, true},
      {"python3-tds without cafile", [](int port) { return Pytds("127.0.0.1", port, ""); }, false, false},
      {"python3-tds enc_login_only", [&](int port) { return Pytds("localhost", port, cafile + ",\"enc_login_only\":true"); },
       true, false},
      {"python3-tds cafile, host checked", [&](int port) { return Pytds("localhost", port, cafile); }, true, true},
      {"tedious encrypt: false", [](int port) { return Tedious(port, ",\"encrypt\":false", TediousProbeStep()); },
       false, false},
      {"tedious by default", [](int port) { return Tedious(port, "", TediousProbeStep()); }, true, true},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.client);
    Relay relay(server.Host(), server.Port());
    const ProcessResult result = c.run(relay.Port());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<uint8_t> wire = relay.Captured();
    ASSERT_GT(wire.size(), 200u);
    EXPECT_EQ(Contains(wire, Utf16Bytes(Wide(kUser))), !c.loginHidden);
    EXPECT_EQ(Contains(wire, Utf16Bytes(Wide(kValue))), !c.valueHidden);
  }
}

// tedious with its defaults (encrypted): typed NVarChar and DateTime
// parameters keep every code unit and the milliseconds, a cancelled request
// leaves the connection usable, and its bulk load keeps the same values.
TEST(TlsOnTheWire, TediousParametersCancelAndBulkLoadInsideTls) {
  TestServer server;
  const std::string steps =
      R"j({"sql":"CREATE DATABASE TlsText"},)j"
      R"j({"sql":"USE TlsText; CREATE TABLE T (Id INT IDENTITY(1,1) NOT NULL, Name NVARCHAR(50), Stamp DATETIME, PRIMARY KEY (Id))"},)j"
      R"j({"sql":"USE TlsText; INSERT INTO T (Name, Stamp) VALUES (@name, @stamp)","params":[)j"
      R"j({"name":"name","type":"NVarChar","value":"\u041a\u0410\u0422\u0410\u041b\u041e\u0413 \u7a0e\u52a1\u4ee3\u7406 \ud834\udd1e"},)j"
      R"j({"name":"stamp","type":"DateTime","value":"2026-12-22T01:02:03.997Z"}]},)j"
      R"j({"sql":"USE TlsText; SELECT Id, Name, Stamp FROM T","cancel":true},)j"
      R"j({"sql":"USE TlsText; SELECT Id, Name, Stamp FROM T WHERE Name = @name","params":[)j"
      R"j({"name":"name","type":"NVarChar","value":"\u041a\u0410\u0422\u0410\u041b\u041e\u0413 \u7a0e\u52a1\u4ee3\u7406 \ud834\udd1e"}],)j"
      R"j("rows":[[1,"\u041a\u0410\u0422\u0410\u041b\u041e\u0413 \u7a0e\u52a1\u4ee3\u7406 \ud834\udd1e","2026-12-22T01:02:03.997Z"]]},)j"
      R"j({"bulk":"TlsText.dbo.T","order":{"Name":"ASC"},"columns":[{"name":"Name","type":"NVarChar","length":50},{"name":"Stamp","type":"DateTime"}],)j"
      R"j("rows":[{"Name":"\u4e2d\u6587 \ud83d\ude00","Stamp":"2026-12-23T10:20:30.007Z"},{"Name":null,"Stamp":null}]},)j"
      R"j({"sql":"USE TlsText; SELECT Id, Name, Stamp FROM T WHERE Id > 1",)j"
      R"j("rows":[[2,"\u4e2d\u6587 \ud83d\ude00","2026-12-23T10:20:30.007Z"],[3,null,null]]})j";
  const ProcessResult result = Tedious(server.Port(), "", steps);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("ok"), std::string::npos) << result.output;
}

// tedious reads each text column's collation from COLMETADATA (LCID 1033,
// flags: ignore case 1, accent 2, kana 4, width 8, BIN2 32; version 2 for
// _100_; sort id 52 for SQL_Latin1_General_CP1_CI_AS): a column's own, or
// its database's for a column without one and for a constant.
TEST(TlsOnTheWire, TediousSeesEachTextColumnsCollation) {
  TestServer server;
  const std::string steps =
      R"j({"sql":"CREATE DATABASE Wire COLLATE Latin1_General_100_CI_AS"},)j"
      R"j({"sql":"USE Wire; CREATE TABLE T (A NVARCHAR(5), B NVARCHAR(5) COLLATE Latin1_General_CS_AS, )j"
      R"j(C VARCHAR(5) COLLATE Latin1_General_BIN2, D NCHAR(3) COLLATE Latin1_General_CI_AI, N INT)"},)j"
      R"j({"sql":"USE Wire; INSERT INTO T VALUES (N'a', N'b', 'c', N'd', 1)"},)j"
      R"j({"sql":"USE Wire; SELECT A, B, C, D, N, N'x' FROM T","rows":[["a","b","c","d  ",1,"x"]],)j"
      R"j("collations":[[1033,13,2,0],[1033,12,0,0],[1033,32,0,0],[1033,15,0,0],null,[1033,13,2,0]]},)j"
      R"j({"sql":"SELECT N'x'","collations":[[1033,13,0,52]]})j";
  const ProcessResult result = Tedious(server.Port(), "", steps);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("ok"), std::string::npos) << result.output;
}

// The server's own certificate: made at first start with a key only its
// owner may read, kept across restarts, trusted by python3-tds as a CA file
// when it checks the host name.
TEST(TlsCertificate, TheServersOwnPairIsMadeOnceAndKeptPrivate) {
  TestServer server;
  const fs::path certificate = server.DataDirectory() / "server-certificate.pem";
  const fs::path key = server.DataDirectory() / "server-key.pem";
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string first = read(certificate);
  EXPECT_EQ(first.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  server.Restart();
  EXPECT_EQ(read(certificate), first);
  const ProcessResult checked = Pytds("localhost", server.Port(), "\"cafile\":\"" + certificate.string() + "\"");
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

// --tls-cert and --tls-key: the given pair is the one clients see, and the
// server makes none of its own.
TEST(TlsCertificate, AGivenPairIsTheOneClientsSee) {
  TemporaryDirectory given("quillmoor-given-pair");
  fs::path certificate, key;
  {
    TestServer maker;
    certificate = given.Path() / "given.pem";
    key = given.Path() / "given.key";
    fs::copy_file(maker.DataDirectory() / "server-certificate.pem", certificate);
    fs::copy_file(maker.DataDirectory() / "server-key.pem", key);
  }
  TestServer other;
  TestServer server({"--tls-cert", certificate.string(), "--tls-key", key.string()});
  EXPECT_FALSE(fs::exists(server.DataDirectory() / "server-certificate.pem"));
  const ProcessResult trusted = Pytds("localhost", server.Port(), "\"cafile\":\"" + certificate.string() + "\"");
  EXPECT_EQ(trusted.exitCode, 0) << trusted.output;
  const std::string otherCertificate = (other.DataDirectory() / "server-certificate.pem").string();
  const ProcessResult untrusted = Pytds("localhost", server.Port(), "\"cafile\":\"" + otherCertificate + "\"");
  EXPECT_NE(untrusted.exitCode, 0);
  EXPECT_NE(untrusted.output.find("certificate verify failed"), std::string::npos) << untrusted.output;
}

// A pair the server cannot or should not use stops it at start with a
// message that names the problem.
TEST(TlsCertificate, APairThatCannotBeUsedStopsTheServerAtStart) {
  TemporaryDirectory files("quillmoor-bad-pairs");
  const fs::path certificate = files.Path() / "a.pem", key = files.Path() / "a.key";
  const fs::path openKey = files.Path() / "open.key", otherKey = files.Path() / "other.key";
  {
    TestServer first, second;
    fs::copy_file(first.DataDirectory() / "server-certificate.pem", certificate);
    fs::copy_file(first.DataDirectory() / "server-key.pem", key);
    fs::copy_file(first.DataDirectory() / "server-key.pem", openKey);
    fs::copy_file(second.DataDirectory() / "server-key.pem", otherKey);
  }
  fs::permissions(openKey, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--tls-cert", certificate.string(), "--tls-key", openKey.string()},
       "may be read or written by other users (mode 0644)"},
      {{"--tls-cert", certificate.string(), "--tls-key", otherKey.string()}, "does not belong to the certificate"},
      {{"--tls-cert", (files.Path() / "missing.pem").string(), "--tls-key", key.string()},
       "cannot use the TLS certificate"},
      {{"--tls-cert", certificate.string()}, "--tls-cert and --tls-key go together"},
  };
  TemporaryDirectory data("quillmoor-bad-pair-data");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv{QUILLMOOR_SERVER_PATH, "--data-dir", data.Path().string(), "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = RunProcess(argv, "", {}, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("listening on"), std::string::npos) << result.output;
  }
}
