// What the server must keep out: logins from other OS users, listening beyond
// loopback, and a client's password in anything it writes or says.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "tests/reliability/ServerProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {

using test::OdbcClient;
using test::OdbcError;
using test::ToUtf8;

namespace {

using namespace std::chrono_literals;

constexpr const char* kOutsider = "quillmoor-outsider";

// Runs a shell command line and returns what it printed.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// A pytds login to master, run as the given prefix (e.g. setpriv) says;
// prints "accepted" or "refused NUMBER".
std::string TryLogin(const std::string& asUser, const test::TestServer& server) {
  const std::string code =
      "import sys, pytds\n"
      "try:\n"
      "    pytds.connect(server=sys.argv[1], port=int(sys.argv[2]), database=\"master\", user=\"quillmoor\",\n"
      "                  password=\"\", autocommit=True, login_timeout=10).close()\n"
      "    print(\"accepted\")\n"
      "except pytds.Error as error:\n"
      "    print(\"refused\", getattr(error, \"number\", 0))\n";
  return Output(asUser + " /usr/bin/python3 -c '" + code + "' " + server.Host() + " " +
                std::to_string(server.Port()) + " 2>&1");
}

// The outsider account, created when missing; nullptr when that is not
// possible (not root).
const passwd* Outsider() {
  if (const passwd* user = getpwnam(kOutsider)) return user;
  if (geteuid() != 0) return nullptr;
  std::system((std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kOutsider).c_str());
  return getpwnam(kOutsider);
}

TEST(Outsiders, LoginFromAnotherOsUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "running a client as another OS user needs root";
  const passwd* outsider = Outsider();
  ASSERT_NE(outsider, nullptr) << "cannot create the user " << kOutsider;
  test::TestServer server;
  const std::string asOutsider = "setpriv --reuid=" + std::to_string(outsider->pw_uid) +
                                 " --regid=" + std::to_string(outsider->pw_gid) + " --clear-groups";
  EXPECT_EQ(TryLogin(asOutsider, server), "refused 18456\n");
  EXPECT_EQ(TryLogin("", server), "accepted\n") << "the same user's login must still work";
}

// An IPv4 address of this machine outside loopback, empty when it has none.
std::string NonLoopbackAddress() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return {};
  std::string found;
  for (ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  freeifaddrs(all);
  return found;
}

TEST(Outsiders, ListenBeyondLoopbackIsRefusedAtStart) {
  std::vector<std::string> addresses{"0.0.0.0:0", "[::]:0", "0.0.0.0:1433"};
  if (const std::string own = NonLoopbackAddress(); !own.empty()) addresses.push_back(own + ":0");
  for (const auto& address : addresses) {
    test::TemporaryDirectory work("quillmoor-reliability");
    // The data directory exists, so that the address is the only thing wrong.
    std::filesystem::create_directory(work.Path() / "data");
    ServerProcess server({"--data-dir", (work.Path() / "data").string(), "--listen", address}, work.Path());
    const auto status = server.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << address << ": the server is still running";
    EXPECT_NE(*status, 0) << address;
    EXPECT_EQ(server.Stdout().find("listening on"), std::string::npos) << address;
    EXPECT_FALSE(server.Stderr().empty()) << address << ": no reason given";
  }
}

// The password as ASCII, as UTF-16LE, and as LOGIN7 scrambles it (nibbles
// swapped, then XOR 0xA5), the forms in which a careless log would show it.
std::vector<std::string> PasswordForms(const std::string& password) {
  std::string utf16, scrambled;
  for (char c : password) {
    for (unsigned char byte : {static_cast<unsigned char>(c), static_cast<unsigned char>(0)}) {
      utf16 += static_cast<char>(byte);
      scrambled += static_cast<char>(((byte << 4 | byte >> 4) & 0xFF) ^ 0xA5);
    }
  }
  return {password, utf16, scrambled};
}

std::string ContainedForm(const std::string& haystack, const std::vector<std::string>& forms) {
  for (size_t i = 0; i < forms.size(); ++i) {
    if (haystack.find(forms[i]) != std::string::npos) return "form " + std::to_string(i);
  }
  return {};
}

TEST(Outsiders, PasswordAppearsInNoLogNoErrorAndNoFile) {
  std::mt19937_64 random{std::random_device{}()};
  const std::string password = "Pw" + std::to_string(random()) + "x";
  const auto forms = PasswordForms(password);
  test::TemporaryDirectory work("quillmoor-reliability");
  const auto dataDirectory = work.Path() / "data";
  std::filesystem::create_directory(dataDirectory);
  ServerProcess server({"--data-dir", dataDirectory.string(), "--listen", "127.0.0.1:0"}, work.Path());
  const std::string address = server.WaitForListening(20s);
  ASSERT_FALSE(address.empty()) << server.Stderr();
  const auto colon = address.rfind(':');
  const auto connectionString = [&](const std::string& database) {
    return "DRIVER={FreeTDS};SERVER=" + address.substr(0, colon) + ";PORT=" + address.substr(colon + 1) +
           ";DATABASE=" + database + ";UID=quillmoor;PWD=" + password + ";TDS_Version=7.4;ClientCharset=UTF-8";
  };

  std::vector<std::string> errors;
  {
    OdbcClient master(connectionString("master"));
    const std::string file = (dataDirectory / "Kept.mdf").string();
    master.Execute(u"CREATE DATABASE \"Kept\" ON (NAME = \"Kept_dat\", FILENAME = \"" +
                   std::u16string(file.begin(), file.end()) + u"\", SIZE = 2)");
    OdbcClient kept(connectionString("Kept"));
    kept.Execute(u"CREATE TABLE \"T\" (Id INT IDENTITY(1,1) NOT NULL, \"A\" NVARCHAR(50), PRIMARY KEY (Id))");
    kept.Execute(u"INSERT INTO \"T\" (\"A\") VALUES (?)", {u"значение"});
    for (const char16_t* bad : {u"SELECT * FROM \"Missing\"", u"INSERT INTO \"T\" (\"Nope\") VALUES (1)", u"SELEC"}) {
      try {
        kept.Execute(bad);
        ADD_FAILURE() << ToUtf8(bad) << " was accepted";
      } catch (const OdbcError& error) {
        errors.push_back(error.what());
      }
    }
  }
  try {
    OdbcClient missing(connectionString("NoSuchDatabase"));
    ADD_FAILURE() << "a login into a missing database was accepted";
  } catch (const OdbcError& error) {
    errors.push_back(error.what());
  }
  EXPECT_EQ(server.Terminate(), 0);

  for (const auto& error : errors) EXPECT_EQ(ContainedForm(error, forms), "") << error;
  EXPECT_EQ(ContainedForm(server.Stdout() + server.Stderr(), forms), "") << "the server's output";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDirectory)) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(ContainedForm(ReadFile(entry.path()), forms), "") << entry.path();
    }
  }
}

}  // namespace
}  // namespace quillmoor::reliability
