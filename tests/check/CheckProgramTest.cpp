// build/bin/quillmoor-check run as a user runs it: against its embedded
// server, against a misconfigured stack on a test server, inside an existing
// database, and with arguments it cannot run with. Its JSON is validated
// against the documented schema by python3-jsonschema.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/Query.h"
#include "steps/Statements.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServer.h"

namespace quillmoor::check {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int exitCode = -1;
  std::string out, err;
};

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The check started with these arguments and extra environment settings,
// in a UTF-8 locale, its output in files of the test's own directory.
class CheckProcess {
 public:
  explicit CheckProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    static test::TemporaryDirectory outputs("quillmoor-check-test");
    static int runs = 0;
    ++runs;
    out_ = outputs.Path() / ("out" + std::to_string(runs));
    err_ = outputs.Path() / ("err" + std::to_string(runs));
    pid_ = fork();
    if (pid_ == 0) {
      const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open("/dev/null", O_RDONLY);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      dup2(in, STDIN_FILENO);
      setenv("LC_ALL", "C.UTF-8", 1);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>(QUILLMOOR_CHECK_PATH)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(QUILLMOOR_CHECK_PATH, argv.data());
      _exit(127);
    }
  }
  pid_t Pid() const { return pid_; }
  std::string Err() const { return FileText(err_); }
  Ran Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(out_), FileText(err_)};
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

Ran RunCheck(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
  return CheckProcess(arguments, environment).Wait();
}

// python3-jsonschema's verdict on the report: empty when it is valid.
std::string SchemaErrors(const fs::path& report) {
  const std::string command = std::string("/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                          "schema = json.load(open(sys.argv[1])); "
                                          "jsonschema.Draft202012Validator.check_schema(schema); "
                                          "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))' ") +
                              QUILLMOOR_CHECK_SCHEMA + " '" + report.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run python3";
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return status == 0 ? std::string() : output.empty() ? "python3 failed" : output;
}

QJsonObject ReadJson(const fs::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(in.readAll()).object();
}

// The verdict object of text number index (from 1) on one path.
QJsonObject Result(const QJsonObject& report, int index, const char* path) {
  return report[u"texts"_qs].toArray()[index - 1].toObject()[u"results"_qs].toObject()[QString::fromLatin1(path)].toObject();
}

void ExpectEverySurvived(const QJsonObject& report, const char* path) {
  for (const QJsonValue& text : report[u"texts"_qs].toArray()) {
    const QJsonObject result = text.toObject()[u"results"_qs].toObject()[QString::fromLatin1(path)].toObject();
    EXPECT_TRUE(result[u"survived"_qs].toBool()) << path << " " << text.toObject()[u"name"_qs].toString().toStdString()
                                                 << ": " << result[u"description"_qs].toString().toStdString();
  }
}

TEST(CheckProgram, EmbeddedServerKeepsEveryTextOnTheWindowsPaths) {
  test::TemporaryDirectory directory;
  const fs::path corpus = directory.Path() / "corpus.txt", report = directory.Path() / "report.json";
  std::ofstream(corpus) << "smile \\U0001F600\n\\uD800 alone\n";
  const Ran ran = RunCheck({"--corpus", corpus.string(), "--json", report.string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("every text survived on every path checked"), std::string::npos) << ran.out;
  EXPECT_EQ(SchemaErrors(report), "");
  const QJsonObject json = ReadJson(report);
  EXPECT_EQ(json[u"paths"_qs].toArray(), (QJsonArray{u"wide-parameter"_qs, u"n-literal"_qs}));
  ExpectEverySurvived(json, "wide-parameter");
  ExpectEverySurvived(json, "n-literal");
  EXPECT_EQ(Result(json, 1, "wide-parameter")[u"verdict"_qs].toString(), u"exact"_qs);
  EXPECT_EQ(Result(json, 1, "n-literal")[u"verdict"_qs].toString(), u"exact"_qs);
  const QJsonArray texts = json[u"texts"_qs].toArray();
  const QJsonObject smile = texts[texts.size() - 2].toObject(), alone = texts[texts.size() - 1].toObject();
  EXPECT_EQ(smile[u"group"_qs].toString(), u"corpus"_qs);
  EXPECT_EQ(smile[u"utf16"_qs].toString(), u"0073 006D 0069 006C 0065 0020 D83D DE00"_qs);
  EXPECT_EQ(smile[u"results"_qs].toObject()[u"wide-parameter"_qs].toObject()[u"verdict"_qs].toString(), u"exact"_qs);
  EXPECT_EQ(alone[u"utf16"_qs].toString(), u"D800 0020 0061 006C 006F 006E 0065"_qs);
  // The window's typed parameter carries even a lone surrogate exactly.
  EXPECT_EQ(alone[u"results"_qs].toObject()[u"wide-parameter"_qs].toObject()[u"verdict"_qs].toString(), u"exact"_qs);
  const QJsonObject stack = json[u"stack"_qs].toObject();
  EXPECT_EQ(stack[u"driverName"_qs].toString(), u"libtdsodbc.so"_qs);
  EXPECT_EQ(stack[u"tdsVersion"_qs].toString(), u"7.4"_qs);
  EXPECT_EQ(stack[u"collation"_qs].toString(), u"SQL_Latin1_General_CP1_CI_AS"_qs);
  EXPECT_EQ(json[u"target"_qs].toObject()[u"embedded"_qs].toBool(), true);
  // The server stopped and its data directory went with it.
  for (const QJsonValue& item : json[u"cleanup"_qs].toArray()) {
    const QJsonObject leftover = item.toObject();
    EXPECT_TRUE(leftover[u"removed"_qs].toBool()) << leftover[u"name"_qs].toString().toStdString();
    if (leftover[u"kind"_qs].toString() == u"data directory") {
      EXPECT_FALSE(fs::exists(leftover[u"name"_qs].toString().toStdString()));
    }
  }
}

// With the driver's client character set UTF-8 (as the data layer asks for
// it) and a UTF-8 locale, the narrow calls keep every text too.
TEST(CheckProgram, NarrowCallsOnAWellSetStackKeepEveryText) {
  test::TemporaryDirectory directory;
  const fs::path report = directory.Path() / "report.json";
  const Ran ran = RunCheck({"--paths", "narrow", "--json", report.string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  const QJsonObject json = ReadJson(report);
  ExpectEverySurvived(json, "narrow");
  EXPECT_EQ(Result(json, 1, "narrow")[u"verdict"_qs].toString(), u"exact"_qs);
  // The server's message for the 51-letter text, through the narrow calls,
  // ends where its text does (unixODBC pads such messages with NULs).
  EXPECT_EQ(json[u"texts"_qs].toArray()[33].toObject()[u"name"_qs].toString(), u"51 Cyrillic letters, one over"_qs);
  const QString message = Result(json, 34, "narrow")[u"message"_qs].toString();
  EXPECT_TRUE(message.startsWith(u"String or binary data would be truncated"_qs)) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringView(u"\u0416'"))) << message.right(4).toStdString();
}

// A data source for FreeTDS whose client character set is single-byte: the
// window's wide calls do not depend on it, the narrow ones do.
TEST(CheckProgram, MisconfiguredClientCharsetDamagesOnlyTheNarrowPath) {
  test::TestServer server;
  test::TemporaryDirectory directory;
  const fs::path odbcIni = directory.Path() / "odbc.ini", report = directory.Path() / "report.json";
  std::ofstream(odbcIni) << "[QuillmoorLatin1]\nDriver=FreeTDS\nServer=" << server.Host() << "\nPort=" << server.Port()
                         << "\nTDS_Version=7.4\nClientCharset=ISO-8859-1\n";
  const Ran ran = RunCheck({"--connection-string", "Provider=MSDASQL;DSN=QuillmoorLatin1;UID=quillmoor", "--paths", "all",
                            "--json", report.string()},
                           {"ODBCINI=" + odbcIni.string()});
  ASSERT_EQ(ran.exitCode, 1) << ran.out << ran.err;
  EXPECT_EQ(SchemaErrors(report), "");
  const QJsonObject json = ReadJson(report);
  ExpectEverySurvived(json, "wide-parameter");
  ExpectEverySurvived(json, "n-literal");
  const QJsonObject first = Result(json, 1, "narrow");
  EXPECT_EQ(first[u"verdict"_qs].toString(), u"changed"_qs);
  EXPECT_EQ(first[u"unit"_qs].toInt(), 1);
  EXPECT_EQ(first[u"sent"_qs].toString(), u"U+041A"_qs);
  EXPECT_EQ(first[u"got"_qs].toString(), u"U+00D0"_qs);
  const QJsonObject chinese = Result(json, 2, "narrow");
  EXPECT_EQ(chinese[u"gotUtf16"_qs].toString(), u"00E7 00A8 008E 00E5 008A 00A1 00E4 00BB 00A3 00E7 0090 0086"_qs);
  // A 50-letter text grows past the column as Latin-1 pairs and is refused.
  const QJsonObject grown = Result(json, 33, "narrow");
  EXPECT_EQ(json[u"texts"_qs].toArray()[32].toObject()[u"name"_qs].toString(), u"50 Cyrillic letters, the column's length"_qs);
  EXPECT_EQ(grown[u"verdict"_qs].toString(), u"refused"_qs);
  EXPECT_FALSE(grown[u"survived"_qs].toBool());
  EXPECT_TRUE(grown[u"message"_qs].toString().startsWith(u"String or binary data would be truncated"_qs));
  bool named = false;
  for (const QJsonValue& d : json[u"diagnoses"_qs].toArray())
    named |= d.toObject()[u"path"_qs].toString() == u"narrow" && d.toObject()[u"setting"_qs].toString() == u"ClientCharset";
  EXPECT_TRUE(named) << ran.out;
  EXPECT_NE(ran.out.find("narrow ANSI [ClientCharset]: "), std::string::npos) << ran.out;
}

// The data directory's files, without SQLite's write-ahead logs (which come
// and go as databases are written).
std::set<std::string> DatabaseFiles(const fs::path& directory) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().string();
    if (entry.is_regular_file() && !name.ends_with("-wal") && !name.ends_with("-shm")) files.insert(name);
  }
  return files;
}

// Runs a batch on the test server through the window's data layer.
void Execute(const test::TestServer& server, const QString& sql) {
  data::Connection connection(u"ADOConnection1"_qs);
  connection.SetConnectionString(QString::fromStdString(server.OleDbConnectionString()));
  data::Query query(u"ADOQuery1"_qs, connection);
  query.SQL().Add(sql);
  query.ExecSQL();
}

// The first column of every row the query gives, in order.
std::vector<std::string> Names(const test::TestServer& server, const QString& sql) {
  data::Connection connection(u"ADOConnection1"_qs);
  connection.SetConnectionString(QString::fromStdString(server.OleDbConnectionString()));
  data::Query query(u"ADOQuery1"_qs, connection);
  query.SQL().Add(sql);
  query.Open();
  std::vector<std::string> names;
  for (query.First(); !query.Eof(); query.Next()) names.push_back(query.FieldAt(0).AsWideText().toStdString());
  return names;
}

// Every file of the data directory whose name holds the text.
std::vector<std::string> FilesNaming(const fs::path& directory, const std::string& text) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (entry.path().filename().string().find(text) != std::string::npos) files.push_back(entry.path().string());
  return files;
}

TEST(CheckProgram, InAnExistingDatabaseItLeavesNothingBehindAndReportsItsCollation) {
  test::TestServer server;
  Execute(server, u"CREATE DATABASE \"CheckOwn\" COLLATE Latin1_General_CS_AS"_qs);
  Execute(server, u"USE \"CheckOwn\"; CREATE TABLE Mine (N INT)"_qs);
  const std::set<std::string> before = DatabaseFiles(server.DataDirectory());
  test::TemporaryDirectory directory;
  const fs::path report = directory.Path() / "report.json";
  const std::string password = "NotShown-7c1f";
  const Ran ran = RunCheck({"--connection-string", server.OleDbConnectionString() + ";Password=" + password,
                            "--database", "CheckOwn", "--json", report.string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_EQ(SchemaErrors(report), "");
  const std::string json = FileText(report);
  for (const std::string* text : {&ran.out, &ran.err, &json}) EXPECT_EQ(text->find(password), std::string::npos);
  const QJsonObject parsed = ReadJson(report);
  const QJsonObject target = parsed[u"target"_qs].toObject();
  EXPECT_EQ(target[u"database"_qs].toString(), u"CheckOwn"_qs);
  EXPECT_FALSE(target[u"createdDatabase"_qs].toBool());
  ASSERT_EQ(target[u"tables"_qs].toArray().size(), 1);
  const QString table = target[u"tables"_qs].toArray()[0].toString();
  EXPECT_TRUE(table.startsWith(u"QuillmoorCheck_"_qs)) << table.toStdString();
  EXPECT_EQ(parsed[u"stack"_qs].toObject()[u"collation"_qs].toString(), u"Latin1_General_CS_AS"_qs);
  EXPECT_NE(ran.out.find("  collation    Latin1_General_CS_AS\n"), std::string::npos) << ran.out;
  // The table it made is dropped, and the database keeps what it had.
  const QJsonArray cleanup = parsed[u"cleanup"_qs].toArray();
  ASSERT_EQ(cleanup.size(), 1);
  EXPECT_EQ(cleanup[0].toObject()[u"name"_qs].toString(), table);
  EXPECT_TRUE(cleanup[0].toObject()[u"removed"_qs].toBool());
  EXPECT_NE(ran.out.find("  removed table " + table.toStdString() + ": dropped\n"), std::string::npos) << ran.out;
  EXPECT_EQ(Names(server, u"SELECT name FROM CheckOwn.sys.tables"_qs), std::vector<std::string>{"Mine"});
  EXPECT_EQ(Names(server, u"SELECT name FROM sys.databases"_qs), (std::vector<std::string>{"master", "CheckOwn"}));
  EXPECT_EQ(DatabaseFiles(server.DataDirectory()), before);
}

// Without --database it makes a database of its own in the server's default
// place and drops it again: the server, still running, has no trace of it.
TEST(CheckProgram, OnAServerThatKeepsRunningItDropsTheDatabaseItMade) {
  test::TestServer server;
  const std::set<std::string> before = DatabaseFiles(server.DataDirectory());
  test::TemporaryDirectory directory;
  const fs::path report = directory.Path() / "report.json";
  const Ran ran = RunCheck({"--connection-string", server.OleDbConnectionString(), "--json", report.string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  const QJsonObject parsed = ReadJson(report);
  const QString database = parsed[u"target"_qs].toObject()[u"database"_qs].toString();
  EXPECT_TRUE(database.startsWith(u"QuillmoorCheck_"_qs)) << database.toStdString();
  EXPECT_TRUE(parsed[u"target"_qs].toObject()[u"createdDatabase"_qs].toBool());
  EXPECT_EQ(parsed[u"stack"_qs].toObject()[u"collation"_qs].toString(), u"SQL_Latin1_General_CP1_CI_AS"_qs);
  const QJsonArray cleanup = parsed[u"cleanup"_qs].toArray();
  ASSERT_EQ(cleanup.size(), 1);
  EXPECT_EQ(cleanup[0].toObject()[u"kind"_qs].toString(), u"database"_qs);
  EXPECT_EQ(cleanup[0].toObject()[u"name"_qs].toString(), database);
  EXPECT_TRUE(cleanup[0].toObject()[u"removed"_qs].toBool());
  EXPECT_EQ(Names(server, u"SELECT name FROM sys.databases"_qs), std::vector<std::string>{"master"});
  EXPECT_EQ(FilesNaming(server.DataDirectory(), "QuillmoorCheck_"), std::vector<std::string>{});
  EXPECT_EQ(DatabaseFiles(server.DataDirectory()), before);
}

TEST(CheckProgram, KeepLeavesTheEmbeddedServersDataInPlace) {
  test::TemporaryDirectory temporary, directory;
  const fs::path report = directory.Path() / "report.json";
  const Ran ran = RunCheck({"--keep", "--json", report.string()}, {"TMPDIR=" + temporary.Path().string()});
  ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  const QJsonObject json = ReadJson(report);
  const QString database = json[u"target"_qs].toObject()[u"database"_qs].toString();
  QString kept;
  for (const QJsonValue& item : json[u"cleanup"_qs].toArray()) {
    const QJsonObject leftover = item.toObject();
    EXPECT_FALSE(leftover[u"removed"_qs].toBool()) << leftover[u"name"_qs].toString().toStdString();
    if (leftover[u"kind"_qs].toString() == u"data directory") kept = leftover[u"name"_qs].toString();
  }
  ASSERT_FALSE(kept.isEmpty());
  EXPECT_TRUE(fs::path(kept.toStdString()).string().starts_with(temporary.Path().string()));
  EXPECT_FALSE(fs::is_empty(kept.toStdString()));
  EXPECT_NE(ran.out.find("kept database " + database.toStdString()), std::string::npos) << ran.out;
}

// A loopback port where nothing listens: bound, then closed again.
int UnusedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

TEST(CheckProgram, ExitsTwoWithTheReasonWhenItCannotRun) {
  test::TemporaryDirectory directory;
  const fs::path badCorpus = directory.Path() / "bad.txt";
  std::ofstream(badCorpus) << "fine\nbroken \\q\n";
  const std::string nowhere =
      "Provider=SQLNCLI10.1;User ID=quillmoor;Data Source=127.0.0.1," + std::to_string(UnusedPort()) + ";Connect Timeout=5";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--paths", "wide"}, "quillmoor-check: --paths takes default, all, or names"},
      {{"--frobnicate"}, "quillmoor-check: unknown argument \"--frobnicate\""},
      {{"--database"}, "quillmoor-check: --database needs a value"},
      {{"--corpus", (directory.Path() / "missing.txt").string()}, "quillmoor-check: cannot read the corpus"},
      {{"--corpus", badCorpus.string()}, "quillmoor-check: " + badCorpus.string() + ":2: a backslash must begin"},
      {{"--connection-string", nowhere}, "quillmoor-check: could not connect: "},
      {{"--connection-string", "Provider=Nonesuch"}, "quillmoor-check: could not connect: Provider cannot be found"},
  };
  for (const auto& [arguments, reason] : cases) {
    const Ran ran = RunCheck(arguments);
    EXPECT_EQ(ran.exitCode, 2) << reason << "\n" << ran.out << ran.err;
    EXPECT_EQ(ran.err.rfind(reason, 0), 0u) << ran.err;
  }
}

// Ctrl+C in the middle of a long corpus: the embedded server stops and its
// temporary directory goes, and the program says it was interrupted.
TEST(CheckProgram, InterruptedItStopsItsServerAndRemovesItsDirectory) {
  test::TemporaryDirectory temporary, directory;
  const fs::path corpus = directory.Path() / "long.txt";
  {
    std::ofstream lines(corpus);
    for (int i = 0; i < 100000; ++i) lines << "text " << i << " \u0416\n";
  }
  CheckProcess check({"--corpus", corpus.string()}, {"TMPDIR=" + temporary.Path().string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (check.Err().find("checking wide param") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(fs::is_empty(temporary.Path())) << "the check never began sending: " << check.Err();
  kill(check.Pid(), SIGINT);
  const Ran ran = check.Wait();
  EXPECT_EQ(ran.exitCode, 2) << ran.out << ran.err;
  EXPECT_NE(ran.err.find("quillmoor-check: interrupted"), std::string::npos) << ran.err;
  EXPECT_TRUE(fs::is_empty(temporary.Path()));
}

TEST(CheckProgram, HelpNamesEveryOption) {
  const Ran ran = RunCheck({"--help"});
  EXPECT_EQ(ran.exitCode, 0);
  for (const char* option : {"Usage: quillmoor-check", "--connection-string", "--database", "--keep", "--corpus",
                             "--paths", "--json", "Exit status: 0"})
    EXPECT_NE(ran.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace quillmoor::check
