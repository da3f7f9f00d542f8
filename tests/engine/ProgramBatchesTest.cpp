// The four batches the program sends, with the window's design values, in
// order, on a fresh data directory.

#include <fstream>

#include "EngineFixture.h"
#include "server/common/DateTime.h"
#include "steps/Statements.h"

namespace quillmoor::server::testing {
namespace {

using namespace quillmoor::steps;

// The command text the data layer sends: every line followed by CR LF.
std::u16string BatchText(const QStringList& lines) {
  std::u16string text;
  for (const QString& line : lines) text += line.toStdU16String() + u"\r\n";
  return text;
}

// The data layer turns :a, :b, :c into positional markers, which the ODBC
// driver sends as @P1, @P2, @P3.
std::u16string WithDriverMarkers(std::u16string text) {
  const std::pair<std::u16string, std::u16string> markers[] = {{u":a", u"@P1"}, {u":b", u"@P2"}, {u":c", u"@P3"}};
  for (const auto& [from, to] : markers) text.replace(text.find(from), from.size(), to);
  return text;
}

const std::u16string kFirstName = u"\u041A\u0410\u0422\u0041\u041B\u041E\u0413\u0418\u002C\u0020\u0416\u0423\u0420\u041D\u0410\u041B\u042B";
const std::u16string kLastName = u"\u7A0E\u52A1\u4EE3\u7406";

class ProgramBatchesTest : public EngineTest {
 protected:
  void CreateDatabaseAndTable(Session& session) {
    RunOk(session, BatchText(CreateDatabaseLines(u"MyDatabase"_qs, uR"(C:\MyDatabase.mdf)"_qs, 5)));
    RecordingSink table = RunOk(session, BatchText(CreateTableLines(u"MyDatabase"_qs, u"MyTable"_qs,
                                                                    u"FirstName"_qs, u"LastName"_qs)));
    ASSERT_EQ(table.changes.size(), 1u);
    EXPECT_EQ(table.changes[0].second, u"MyDatabase");
    EXPECT_EQ(session.CurrentDatabase(), u"MyDatabase");
  }

  std::u16string InsertText() {
    return WithDriverMarkers(
        BatchText(AddRecordLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs)));
  }

  RecordingSink Select(Session& session) {
    return RunOk(session, BatchText(SelectTableLines(u"MyDatabase"_qs, u"MyTable"_qs)));
  }

  Timestamp clickTime = FromCivil(CivilTime{2026, 12, 22, 3, 4, 5, 1'234'567}).value();
};

TEST_F(ProgramBatchesTest, DesignValuesThroughSpExecuteSql) {
  auto session = Connect();
  CreateDatabaseAndTable(*session);
  RecordingSink insert = Call(*session, u"sp_executesql",
                              {Text(u"", InsertText()), Text(u"", u"@P1 NVARCHAR(17),@P2 NVARCHAR(4),@P3 DATETIME2"),
                               Text(u"", kFirstName), Text(u"", kLastName), Time(u"", clickTime)});
  EXPECT_TRUE(insert.errors.empty()) << Printable(insert.errors.empty() ? u"" : insert.errors[0].text);
  ASSERT_FALSE(insert.done.empty());
  EXPECT_EQ(insert.done.back().rowCount, 1);
  EXPECT_EQ(insert.statuses, std::vector<int32_t>{0});

  RecordingSink select = Select(*session);
  ASSERT_EQ(select.rowSets.size(), 1u);
  const std::vector<ColumnInfo>& columns = select.rowSets[0];
  ASSERT_EQ(columns.size(), 4u);
  const char16_t* names[] = {u"Id", u"FirstName", u"LastName", u"Date"};
  const SqlType types[] = {SqlType::Int, SqlType::NVarChar, SqlType::NVarChar, SqlType::DateTime};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(columns[i].name, names[i]);
    EXPECT_EQ(columns[i].type.type, types[i]);
    EXPECT_EQ(columns[i].baseTable, u"MyTable");
    EXPECT_EQ(columns[i].baseColumn, names[i]);
    EXPECT_EQ(columns[i].key, i == 0);
  }
  EXPECT_TRUE(columns[0].identity);
  EXPECT_FALSE(columns[0].nullable);
  EXPECT_EQ(columns[1].type.length, 50);
  EXPECT_TRUE(columns[1].nullable);

  ASSERT_EQ(select.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(select.rows[0][0]), 1);
  EXPECT_EQ(std::get<std::u16string>(select.rows[0][1]), kFirstName);
  EXPECT_EQ(std::get<std::u16string>(select.rows[0][2]), kLastName);
  // DATETIME keeps the click time to its 1/300 s: 05.1234567 becomes 05.123.
  Timestamp stored = std::get<Timestamp>(select.rows[0][3]);
  EXPECT_EQ(stored.days, clickTime.days);
  EXPECT_EQ((stored.ticks * 3 + 50'000) / 100'000, ((3 * 60 + 4) * 60 + 5) * 300 + 37);
}

TEST_F(ProgramBatchesTest, InsertAsBatchWithParametersAddsRowsWithNextIdentity) {
  auto session = Connect();
  CreateDatabaseAndTable(*session);
  std::vector<Parameter> parameters = {Text(u"P1", kFirstName), Text(u"P2", kLastName),
                                       Time(u"P3", clickTime, SqlType::DateTime)};
  RunOk(*session, InsertText(), parameters);
  RunOk(*session, InsertText(), parameters);
  RecordingSink select = Select(*session);
  ASSERT_EQ(select.rows.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(select.rows[1][0]), 2);
  EXPECT_EQ(std::get<std::u16string>(select.rows[1][1]), kFirstName);
}

TEST_F(ProgramBatchesTest, DataFileIsASqliteDatabaseOfAtLeastTheSizeAtTheMappedPath) {
  auto session = Connect();
  CreateDatabaseAndTable(*session);
  std::filesystem::path file = dataDirectory / "c" / "MyDatabase.mdf";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_GE(std::filesystem::file_size(file), 5u * 1024 * 1024);
  char header[16] = {};
  std::ifstream(file, std::ios::binary).read(header, sizeof header);
  EXPECT_EQ(std::string(header, 15), "SQLite format 3");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".creating"));
}

TEST_F(ProgramBatchesTest, DatabaseAndRowsSurviveARestartOfTheEngine) {
  {
    auto session = Connect();
    CreateDatabaseAndTable(*session);
    RunOk(*session, InsertText(), {Text(u"P1", kFirstName), Text(u"P2", kLastName), Time(u"P3", clickTime)});
  }
  engine = Engine::Open(dataDirectory);
  auto session = Connect(u"mydatabase");
  EXPECT_EQ(session->CurrentDatabase(), u"MyDatabase");
  RecordingSink select = Select(*session);
  ASSERT_EQ(select.rows.size(), 1u);
  EXPECT_EQ(std::get<std::u16string>(select.rows[0][2]), kLastName);
}

}  // namespace
}  // namespace quillmoor::server::testing
