// A fresh engine on a fresh data directory per test, and a sink that keeps
// everything a request produced.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/Engine.h"
#include "tests/support/TemporaryDirectory.h"

namespace quillmoor::server::testing {

class RecordingSink : public ResultSink {
 public:
  void RowSetBegin(const std::vector<ColumnInfo>& columns) override { rowSets.push_back(columns); }
  void Row(const std::vector<Value>& values) override { rows.push_back(values); }
  void StatementDone(int64_t rowCount, bool failed) override { done.push_back({rowCount, failed}); }
  void Info(const Message& message) override { infos.push_back(message); }
  void Error(const Message& message) override { errors.push_back(message); }
  void DatabaseChanged(const std::u16string& from, const std::u16string& to) override { changes.push_back({from, to}); }
  void ReturnStatus(int32_t status) override { statuses.push_back(status); }
  void ReturnValue(const Parameter& parameter) override { returnValues.push_back(parameter); }
  void BrowseInformationChanged(bool on) override { browse.push_back(on); }

  struct Done {
    int64_t rowCount;
    bool failed;
  };
  std::vector<std::vector<ColumnInfo>> rowSets;
  std::vector<std::vector<Value>> rows;
  std::vector<Done> done;
  std::vector<Message> infos;
  std::vector<Message> errors;
  std::vector<std::pair<std::u16string, std::u16string>> changes;
  std::vector<int32_t> statuses;
  std::vector<Parameter> returnValues;
  std::vector<bool> browse;
};

// Prints UTF-16 text in failure messages.
std::string Printable(std::u16string_view text);

// A result row as "a|1|NULL", for literal expectations (a date-time shows as "?").
std::string Cells(const std::vector<Value>& row);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<Session> Connect(std::u16string_view database = u"");
  RecordingSink Run(Session& session, std::u16string_view sql, const std::vector<Parameter>& parameters = {});
  RecordingSink Call(Session& session, std::u16string_view procedure, const std::vector<Parameter>& arguments);
  // Runs and fails the test on any error.
  RecordingSink RunOk(Session& session, std::u16string_view sql, const std::vector<Parameter>& parameters = {});
  // Runs "SELECT " + select for a table of cases. When error is not 0,
  // checks that it is the first error and gives nothing back; otherwise
  // checks that nothing failed and one result came with rows, and gives it.
  std::optional<RecordingSink> RunSelectCase(Session& session, std::u16string_view select, int32_t error);

  test::TemporaryDirectory directory{"quillmoor-engine-test"};
  std::filesystem::path dataDirectory = directory.Path();
  std::unique_ptr<Engine> engine;  // closed before its directory goes
};

Parameter Text(std::u16string name, std::u16string value, int32_t length = -2);
Parameter Integer(std::u16string name, int64_t value);
Parameter Time(std::u16string name, Timestamp value, SqlType type = SqlType::DateTime2);

}  // namespace quillmoor::server::testing
