#include "bench/window/WindowFigures.h"

#include <QDateTime>
#include <QString>
#include <stdexcept>

#include "bench/fill/BatchText.h"
#include "bench/fill/DesignRows.h"
#include "bench/fill/TableFiller.h"
#include "bench/harness/ResidentMemory.h"
#include "bench/odbc/ConnectionStrings.h"
#include "bench/odbc/OdbcClient.h"
#include "bench/window/WindowUnderTest.h"
#include "steps/Statements.h"

namespace quillmoor::bench {

namespace {

QString WindowConnection(const ServerAddress& server) {
  return QString::fromStdString(OleDbConnectionString(server.host, server.port));
}

std::string Odbc(const ServerAddress& server, const std::u16string& database) {
  return OdbcConnectionString(server.host, server.port, std::string(database.begin(), database.end()));
}

void ExpectRows(int64_t seen, int64_t expected, const std::string& where) {
  if (seen != expected)
    throw std::runtime_error(where + " holds " + std::to_string(seen) + " rows, not " + std::to_string(expected));
}

void ExpectFilled(WindowUnderTest& window, int64_t rows) {
  ExpectRows(window.QueryRows(), rows, "the grid's query");
  ExpectRows(window.MemoLines(), rows, "Memo1");
}

SQL_TIMESTAMP_STRUCT Now() {
  const QDateTime now = QDateTime::currentDateTime();
  SQL_TIMESTAMP_STRUCT t{};
  t.year = static_cast<SQLSMALLINT>(now.date().year());
  t.month = static_cast<SQLUSMALLINT>(now.date().month());
  t.day = static_cast<SQLUSMALLINT>(now.date().day());
  t.hour = static_cast<SQLUSMALLINT>(now.time().hour());
  t.minute = static_cast<SQLUSMALLINT>(now.time().minute());
  t.second = static_cast<SQLUSMALLINT>(now.time().second());
  t.fraction = static_cast<SQLUINTEGER>(now.time().msec()) * 1000000u;
  return t;
}

std::string Rows(int64_t rows) { return std::to_string(rows) + " rows"; }

}  // namespace

std::vector<ReportRow> GetDataSetFigures(const ServerAddress& server, const std::vector<int64_t>& sizes,
                                         const Plan& plan) {
  constexpr double kGoal = 1.5;
  WindowUnderTest window(WindowConnection(server));
  OdbcClient bare(Odbc(server, u"master"));
  std::vector<PairedSamples> pairs;
  std::vector<ReportRow> rows;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int64_t size = sizes[i];
    const std::u16string database = ReadDatabaseName(size);
    window.SetDatabase(Q(database));
    const std::u16string batch = Batch(steps::SelectTableLines(Q(database), Q(kTableName)));
    pairs.push_back(MeasurePair(
        plan, [&] { window.ClickGetDataSet(); },
        [&] { ExpectRows(bare.ReadAll(batch).rows, size, "the bare client's read"); }));
    // Every run does the same; reading the memo's text back costs, so only
    // the last is checked.
    ExpectFilled(window, size);
    ReportRow row = RatioRow("Get DataSet, " + Rows(size) + ", vs bare ODBC read", pairs.back(), kGoal);
    if (i + 1 < sizes.size()) row.goal = row.holds = "-";
    rows.push_back(row);
  }
  if (sizes.size() >= 2) {
    // No worse than linear: the time may grow at most 10% beyond the rows.
    const size_t last = sizes.size() - 1;
    const double rowsGrowth = static_cast<double>(sizes[last]) / static_cast<double>(sizes[last - 1]);
    const double growth = pairs[last].subject.Median() / pairs[last - 1].subject.Median();
    const double bareGrowth = pairs[last].baseline.Median() / pairs[last - 1].baseline.Median();
    const double goal = 1.1 * rowsGrowth;
    rows.push_back({"Get DataSet growth, " + Rows(sizes[last - 1]) + " -> " + Rows(sizes[last]),
                    "x" + FormatNumber(growth, 2), "bare x" + FormatNumber(bareGrowth, 2), FormatNumber(growth, 2),
                    "<= " + FormatNumber(goal, 0), Holds(growth, goal)});
  }
  return rows;
}

ReportRow MemoryPerRowFigure(const ServerAddress& server, int64_t smallRows, int64_t largeRows) {
  constexpr double kGoal = 400;
  WindowUnderTest window(WindowConnection(server));
  window.SetDatabase(Q(ReadDatabaseName(smallRows)));
  window.ClickGetDataSet();
  ExpectFilled(window, smallRows);
  const int64_t before = ResidentBytes();
  window.SetDatabase(Q(ReadDatabaseName(largeRows)));
  window.ClickGetDataSet();
  ExpectFilled(window, largeRows);
  const int64_t after = ResidentBytes();
  const double perRow = static_cast<double>(after - before) / static_cast<double>(largeRows - smallRows);
  return {"window's extra resident memory, Get DataSet of " + Rows(largeRows),
          FormatNumber(perRow, 0) + " B/row (" + FormatNumber((after - before) / 1048576.0, 1) + " MiB)",
          "-",
          "-",
          "<= " + FormatNumber(kGoal, 0) + " B/row",
          Holds(perRow, kGoal)};
}

ReportRow AddRecordFigure(const ServerAddress& server, int clicks) {
  WindowUnderTest window(WindowConnection(server));
  window.SetDatabase(Q(kAddRecordDatabase));
  OdbcClient bare(Odbc(server, kAddRecordDatabase));
  const std::u16string insert = InsertStatement();
  const Plan plan{3, clicks};
  const PairedSamples pair = MeasurePair(
      plan, [&] { window.ClickAddRecord(); },
      [&] { bare.InsertDirect(insert, kDesignFirstName, kDesignLastName, Now()); });
  const int64_t expected = 2 * static_cast<int64_t>(plan.warmups + plan.runs);
  ExpectRows(bare.ReadAll(u"SELECT * FROM " + std::u16string(kTableName)).rows, expected, "MyTable after the inserts");
  return RatioRow("Add Record, median latency vs bare parameterized insert", pair, 1.2);
}

}  // namespace quillmoor::bench
