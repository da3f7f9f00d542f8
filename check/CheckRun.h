// One check from start to end: the server to talk to, the database and
// tables it creates, every text through every path asked for, the read-back,
// the verdicts and diagnoses, and the clean-up.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "check/Corpus.h"
#include "check/Diagnosis.h"
#include "check/Paths.h"
#include "check/Verdict.h"
#include "data/DriverInfo.h"

namespace quillmoor::check {

struct CheckOptions {
  std::optional<QString> connectionString;  // none: the embedded server
  std::optional<QString> database;          // an existing database to create only tables in
  bool keep = false;
  std::vector<Path> paths;
  std::vector<CorpusText> corpus;
};

struct Stack {
  data::DriverInfo driver;
  QString versionText;                 // the first line of @@VERSION, empty when refused
  std::optional<QString> collation;    // none when the server did not tell
  QString collationMessage;            // why not, when it did not
  QString localeEncoding;
};

// Something the check made, and whether it went again.
struct Leftover {
  QString kind;     // "database", "table", "data directory"
  QString name;
  bool removed = false;
  QString how;      // how it went, or why it could not (the server's message)
};

struct TextResult {
  CorpusText text;
  std::vector<Verdict> verdicts;  // one per path, in the order of CheckResult::paths
};

struct CheckResult {
  bool embedded = false;
  QString target;  // what was checked, without the connection string (it may hold a password)
  QString database;
  bool createdDatabase = false;
  std::vector<QString> tables;
  Stack stack;
  std::vector<Path> paths;
  std::vector<TextResult> texts;
  std::vector<Diagnosis> diagnoses;
  std::vector<Leftover> cleanup;
  bool kept = false;

  int Checks() const;
  int ExactChecks() const;
  // Exact, or refused as a whole where that is sound (see RefusalIsSound).
  int SurvivedChecks() const;
  bool AllSurvived() const { return SurvivedChecks() == Checks(); }
};

// The check could not run: bad input, no server, no connection, no rights.
class CannotRun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told of each text as it goes: the path, the text's number (from 1) and
// the number of texts.
using Progress = std::function<void(Path, int, int)>;

// Runs the whole check. Throws CannotRun (after removing whatever it had
// created) when it cannot.
CheckResult RunCheck(const CheckOptions& options, const Progress& progress);

}  // namespace quillmoor::check
