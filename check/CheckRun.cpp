#include "check/CheckRun.h"

#include <QDateTime>
#include <cstdio>
#include <QRandomGenerator>
#include <QStringList>
#include <map>
#include <memory>

#include "check/CheckLines.h"
#include "check/EmbeddedServer.h"
#include "check/Interruption.h"
#include "check/LocaleText.h"
#include "check/NarrowInsert.h"
#include "data/Connection.h"
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/ParameterScan.h"
#include "data/Query.h"
#include "steps/Statements.h"

namespace quillmoor::check {

int CheckResult::Checks() const { return static_cast<int>(texts.size() * paths.size()); }

int CheckResult::ExactChecks() const {
  int exact = 0;
  for (const TextResult& t : texts)
    for (const Verdict& v : t.verdicts) exact += v.outcome == Outcome::Exact;
  return exact;
}

int CheckResult::SurvivedChecks() const {
  int survived = 0;
  for (const TextResult& t : texts)
    for (const Verdict& v : t.verdicts) survived += Survived(t.text.text, v);
  return survived;
}

namespace {

// The window's design names for the two text columns.
const QString kFirstColumn = u"FirstName"_qs;
const QString kSecondColumn = u"LastName"_qs;

// QuillmoorCheck_ and 16 random hexadecimal digits: no two runs, on one
// server or many at once, meet.
QString UniqueName() {
  return u"QuillmoorCheck_"_qs + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
}

// The key that finds a text's row again: ASCII, so every path keeps it.
QString RowKey(Path path, int index) { return PathName(path) + u' ' + QString::number(index); }

// The window's connection and query, driven the way its buttons drive them.
class WindowSession {
 public:
  explicit WindowSession(const QString& connectionString)
      : connection_(u"ADOConnection1"_qs), query_(u"ADOQuery1"_qs, connection_) {
    connection_.SetConnectionString(connectionString);
  }
  data::Connection& Connection() { return connection_; }
  data::Query& Query() { return query_; }

  void SetLines(const QStringList& lines) {
    data::StatementLines& sql = query_.SQL();
    sql.Clear();
    for (const QString& line : lines) sql.Add(line);
  }
  void Exec(const QStringList& lines) {
    SetLines(lines);
    query_.ExecSQL();
  }
  // The first field of the first row of the batch's row set, none for NULL
  // or no row.
  std::optional<QString> Scalar(const QStringList& lines) {
    SetLines(lines);
    try {
      query_.Open();
    } catch (const data::DataError&) {
      // Open names no reason when the batch gave no row set; running it
      // again surfaces the server's own refusal, if that was the cause.
      query_.ExecSQL();
      throw;
    }
    query_.First();
    std::optional<QString> value;
    if (!query_.Eof() && !query_.FieldAt(0).IsNull()) value = query_.FieldAt(0).AsWideText();
    query_.Close();
    return value;
  }
  // Parameter c: the current local time, as Add Record sets it.
  void SetDateParameter() {
    data::Parameter& date = query_.Params().ParamByName(u"c"_qs);
    date.dataType = data::DataType::DateTime;
    date.value = QDateTime::currentDateTime();
  }

 private:
  data::Connection connection_;
  data::Query query_;
};

// What the check created on the server, removed again at the end.
struct Created {
  QString database;  // empty when --database named an existing one
  std::vector<QString> tables;
};

// An interrupted check cannot drop what it made on a server of its own:
// it names it, so that the user can.
void ReportLeftOnInterruption(const Created& created) {
  QString names = created.database.isEmpty() ? QString() : u"database "_qs + created.database;
  if (created.database.isEmpty())
    for (const QString& table : created.tables) names += (names.isEmpty() ? u"table "_qs : u", table "_qs) + table;
  const QByteArray line = (u"quillmoor-check: left on the server: "_qs + names + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

class Run {
 public:
  Run(const CheckOptions& options, const Progress& progress) : options_(options), progress_(progress) {}
  CheckResult Go();

 private:
  void StartServer();
  void Connect();
  void CreateObjects();
  void MeasureStack();
  void SendAll();
  void Send(Path path, int index, const CorpusText& text);
  void SendNarrow(int index, const CorpusText& text);
  std::map<QString, std::optional<QString>> ReadBack(const QString& table);
  void Judge();
  void Diagnose();
  void CleanUp();
  void DropCreated();
  const QString& TableFor(Path path) const { return path == Path::VarcharLiteral ? varcharTable_ : table_; }
  bool Wants(Path path) const {
    return std::find(options_.paths.begin(), options_.paths.end(), path) != options_.paths.end();
  }

  const CheckOptions& options_;
  const Progress& progress_;
  CheckResult result_;
  std::unique_ptr<EmbeddedServer> server_;
  QString connectionString_;
  std::unique_ptr<WindowSession> session_;
  std::unique_ptr<NarrowConnection> narrow_;
  Created created_;
  QString table_, varcharTable_;
  // Per path and text: the refusal, when the insert was refused.
  std::map<std::pair<Path, int>, QString> refused_;
};

CheckResult Run::Go() {
  result_.paths = options_.paths;
  result_.kept = options_.keep;
  try {
    StartServer();
    Connect();
    CreateObjects();
    MeasureStack();
    SendAll();
    Judge();
    Diagnose();
  } catch (...) {
    CleanUp();
    throw;
  }
  CleanUp();
  return std::move(result_);
}

void Run::StartServer() {
  if (options_.connectionString) {
    connectionString_ = *options_.connectionString;
    result_.target = u"the server of the connection string given"_qs;
    return;
  }
  try {
    server_ = std::make_unique<EmbeddedServer>(ServerBesideThisProgram());
  } catch (const std::exception& error) {
    throw CannotRun(std::string("could not start the embedded server: ") + error.what());
  }
  result_.embedded = true;
  SetInterruptionCleanup([server = server_.get()] { server->Stop(); });
  connectionString_ = server_->ConnectionString();
  result_.target = u"the embedded quillmoor-server on "_qs + server_->Address();
}

void Run::Connect() {
  session_ = std::make_unique<WindowSession>(connectionString_);
  try {
    session_->Connection().Open();
  } catch (const data::DataError& error) {
    throw CannotRun("could not connect: " + error.message().toStdString());
  }
}

// A database of its own, or only tables in the one named; each is listed
// for the clean-up as soon as it exists.
void Run::CreateObjects() {
  const QString unique = UniqueName();
  result_.database = options_.database.value_or(unique);
  table_ = unique;
  varcharTable_ = unique + u"_varchar"_qs;
  QString creating = u"database"_qs;
  try {
    if (!options_.database) {
      session_->Exec(CreateDatabaseLines(result_.database));
      created_.database = result_.database;
      result_.createdDatabase = true;
    }
    creating = u"table"_qs;
    session_->Exec(steps::CreateTableLines(result_.database, table_, kFirstColumn, kSecondColumn));
    created_.tables.push_back(table_);
    if (Wants(Path::VarcharLiteral)) {
      session_->Exec(steps::CreateTableLinesOfTextType(result_.database, varcharTable_, kFirstColumn, kSecondColumn,
                                                       u"VARCHAR(50)"_qs));
      created_.tables.push_back(varcharTable_);
    }
  } catch (const data::DataError& error) {
    const QString hint = creating == u"database" ? u" (without the right to create databases, name one with --database)"_qs
                                                 : QString();
    throw CannotRun(QStringLiteral("could not create the check's %1: %2%3").arg(creating, error.message(), hint).toStdString());
  }
  result_.tables = created_.tables;
  if (!server_) SetInterruptionCleanup([created = created_] { ReportLeftOnInterruption(created); });
}

void Run::MeasureStack() {
  Stack& stack = result_.stack;
  stack.localeEncoding = LocaleEncoding();
  stack.driver = data::DescribeDriver(session_->Connection());
  try {
    stack.versionText = session_->Scalar(ServerVersionLines()).value_or(QString()).section(u'\n', 0, 0).trimmed();
  } catch (const data::DataError&) {
    // The driver's version figures stand on their own without it.
  }
  try {
    stack.collation = session_->Scalar(CollationLines(result_.database));
    if (!stack.collation) stack.collationMessage = u"the server answered NULL"_qs;
  } catch (const data::DataError& error) {
    stack.collationMessage = u"the server did not answer DATABASEPROPERTYEX(DB_NAME(), 'Collation'): "_qs + error.message();
  }
}

void Run::SendAll() {
  const int count = static_cast<int>(options_.corpus.size());
  for (Path path : options_.paths) {
    if (path == Path::Narrow) {
      try {
        narrow_ = std::make_unique<NarrowConnection>(data::TranslateConnectionString(connectionString_));
      } catch (const data::DataError& error) {
        throw CannotRun("could not connect through the narrow ODBC calls: " + error.message().toStdString());
      }
    }
    for (int i = 0; i < count; ++i) {
      if (progress_) progress_(path, i + 1, count);
      try {
        Send(path, i, options_.corpus[i]);
      } catch (const data::DataError& error) {
        refused_[{path, i}] = error.message();
      }
    }
  }
  narrow_.reset();  // before the clean-up: a database in use cannot be dropped
}

// One text into its table on one path; the second text column holds the
// row's key.
void Run::Send(Path path, int index, const CorpusText& text) {
  const QString key = RowKey(path, index);
  switch (path) {
    case Path::WideParameter: {
      session_->SetLines(steps::AddRecordLines(result_.database, table_, kFirstColumn, kSecondColumn));
      data::Parameters& params = session_->Query().Params();
      params.ParamByName(u"a"_qs).dataType = data::DataType::WideString;
      params.ParamByName(u"a"_qs).value = text.text;
      params.ParamByName(u"b"_qs).dataType = data::DataType::WideString;
      params.ParamByName(u"b"_qs).value = key;
      session_->SetDateParameter();
      session_->Query().ExecSQL();
      return;
    }
    case Path::NLiteral:
    case Path::VarcharLiteral:
      session_->SetLines(LiteralInsertLines(result_.database, TableFor(path), kFirstColumn, kSecondColumn, text.text,
                                            key, path == Path::NLiteral));
      session_->SetDateParameter();
      session_->Query().ExecSQL();
      return;
    case Path::Narrow:
      SendNarrow(index, text);
      return;
  }
}

// The window's insert batch, its markers made '?' as the query does, all of
// it in the locale's encoding.
void Run::SendNarrow(int index, const CorpusText& text) {
  // A program whose texts are in the locale's encoding cannot hold one at all.
  if (HasLoneSurrogate(text.text))
    throw data::DataError(u"not sent: no locale encoding can hold a lone surrogate"_qs);
  const QStringList lines = steps::AddRecordLines(result_.database, table_, kFirstColumn, kSecondColumn);
  const QString batch = data::ScanParameters(lines.join(u"\r\n"_qs) + u"\r\n"_qs).text;
  narrow_->Insert(ToLocaleEncoding(batch), ToLocaleEncoding(text.text), ToLocaleEncoding(RowKey(Path::Narrow, index)));
}

// Get DataSet's way: the whole table, then each row's fields by name.
std::map<QString, std::optional<QString>> Run::ReadBack(const QString& table) {
  session_->SetLines(steps::SelectTableLines(result_.database, table));
  data::Query& query = session_->Query();
  query.Open();
  std::map<QString, std::optional<QString>> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    const data::Field text = query.FieldByName(kFirstColumn);
    rows[query.FieldByName(kSecondColumn).AsWideText()] = text.IsNull() ? std::nullopt : std::optional(text.AsWideText());
  }
  query.Close();
  return rows;
}

void Run::Judge() {
  std::map<QString, std::optional<QString>> nvarcharRows, varcharRows;
  try {
    nvarcharRows = ReadBack(table_);
    if (Wants(Path::VarcharLiteral)) varcharRows = ReadBack(varcharTable_);
  } catch (const data::DataError& error) {
    throw CannotRun("could not read the texts back: " + error.message().toStdString());
  }
  for (int i = 0; i < static_cast<int>(options_.corpus.size()); ++i) {
    TextResult t{options_.corpus[i], {}};
    for (Path path : options_.paths) {
      if (const auto refused = refused_.find({path, i}); refused != refused_.end()) {
        t.verdicts.push_back(RefusedVerdict(refused->second));
        continue;
      }
      const auto& rows = path == Path::VarcharLiteral ? varcharRows : nvarcharRows;
      const auto row = rows.find(RowKey(path, i));
      t.verdicts.push_back(row == rows.end() ? MissingVerdict() : check::Judge(t.text.text, row->second));
    }
    result_.texts.push_back(std::move(t));
  }
}

void Run::Diagnose() {
  for (std::size_t p = 0; p < options_.paths.size(); ++p) {
    std::vector<PathOutcome> outcomes;
    for (const TextResult& t : result_.texts) outcomes.push_back({&t.text, t.verdicts[p]});
    for (Diagnosis& d : check::Diagnose(options_.paths[p], outcomes, result_.stack.localeEncoding))
      result_.diagnoses.push_back(std::move(d));
  }
}

// After the run or a failure; an interruption from then on has nothing of
// this run's to stop or name.
void Run::CleanUp() {
  DropCreated();
  SetInterruptionCleanup({});  // what it would name or stop is gone now
}

// Drops what the check created, unless asked to keep it. The embedded
// server's objects go with its temporary data directory as a whole, so
// nothing is dropped there; a server that refuses a DROP gets its objects
// named as left, with its reason.
void Run::DropCreated() {
  narrow_.reset();
  std::vector<Leftover>& list = result_.cleanup;
  if (server_) {
    const QString directory = QString::fromStdString(server_->DataDirectory().string());
    const QString how = options_.keep ? u"kept in the embedded server's data directory "_qs + directory
                                      : u"went with the embedded server's temporary data directory"_qs;
    if (!created_.database.isEmpty()) list.push_back({u"database"_qs, created_.database, !options_.keep, how});
    for (const QString& table : created_.tables) list.push_back({u"table"_qs, table, !options_.keep, how});
    session_.reset();
    if (options_.keep) server_->Keep();
    server_->Stop();
    list.push_back({u"data directory"_qs, directory, !options_.keep,
                    options_.keep ? u"kept"_qs : u"removed after the embedded server stopped"_qs});
    return;
  }
  if (!session_) return;
  const auto drop = [&](const QString& kind, const QString& name, const QStringList& lines) {
    if (options_.keep) return list.push_back({kind, name, false, u"kept (--keep)"_qs});
    try {
      session_->Exec(lines);
      list.push_back({kind, name, true, u"dropped"_qs});
    } catch (const data::DataError& error) {
      list.push_back({kind, name, false, u"the server refused to drop it: "_qs + error.message()});
    }
  };
  if (!created_.database.isEmpty()) {
    drop(u"database"_qs, created_.database, DropDatabaseLines(created_.database));
  } else {
    for (const QString& table : created_.tables) drop(u"table"_qs, table, DropTableLines(result_.database, table));
  }
  session_.reset();
}

}  // namespace

CheckResult RunCheck(const CheckOptions& options, const Progress& progress) { return Run(options, progress).Go(); }

}  // namespace quillmoor::check
