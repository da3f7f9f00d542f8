#include "bench/window/WindowFigures.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <optional>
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

namespace {

// The goals of the click against the two bare readers, at the sizes that
// carry them.
std::optional<double> CellByCellGoal(int64_t rows) {
  if (rows == 1000) return 1.5;
  if (rows == 100000) return 0.8;
  return std::nullopt;
}
std::optional<double> BlockGoal(int64_t rows) { return rows == 100000 ? std::optional<double>(1.2) : std::nullopt; }

ReportRow ReadRatioRow(const std::string& figure, const PairedSamples& pair, std::optional<double> goal) {
  ReportRow row = RatioRow(figure, pair, goal.value_or(0));
  if (!goal) row.goal = row.holds = "-";
  return row;
}

}  // namespace

std::vector<ReportRow> GetDataSetFigures(const ServerAddress& server, const std::vector<int64_t>& sizes,
                                         const Plan& plan, std::vector<PlotPoint>& points) {
  WindowUnderTest window(WindowConnection(server));
  OdbcClient bare(Odbc(server, u"master"));
  std::vector<Samples> clicks;
  std::vector<ReportRow> rows;
  for (const int64_t size : sizes) {
    const std::u16string database = ReadDatabaseName(size);
    window.SetDatabase(Q(database));
    const std::u16string batch = Batch(steps::SelectTableLines(Q(database), Q(kTableName)));
    const std::vector<PairedSamples> pairs = MeasureAgainst(
        ReadPlanFor(size, plan), [&] { window.ClickGetDataSet(); },
        {[&] { ExpectRows(bare.ReadCellByCell(batch).rows, size, "the bare per-cell read"); },
         [&] { ExpectRows(bare.ReadInBlocks(batch).rows, size, "the bare block read"); }});
    // Every run does the same; reading the memo's text back costs, so only
    // the last is checked.
    ExpectFilled(window, size);
    rows.push_back(ReadRatioRow("Get DataSet, " + Rows(size) + ", vs bare per-cell read", pairs[0], CellByCellGoal(size)));
    rows.push_back(ReadRatioRow("Get DataSet, " + Rows(size) + ", vs bare block read", pairs[1], BlockGoal(size)));
    points.push_back({"Get DataSet (the window's whole click)", size, pairs[0].subject.Median()});
    points.push_back({"bare ODBC read, SQLGetData per cell", size, pairs[0].baseline.Median()});
    points.push_back({"bare ODBC read, block cursor", size, pairs[1].baseline.Median()});
    clicks.push_back(pairs[0].subject);
  }
  if (sizes.size() >= 2) {
    // No worse than linear: the time may grow at most 10% beyond the rows.
    const size_t last = sizes.size() - 1;
    const double rowsGrowth = static_cast<double>(sizes[last]) / static_cast<double>(sizes[last - 1]);
    const double growth = clicks[last].Median() / clicks[last - 1].Median();
    const double goal = 1.1 * rowsGrowth;
    rows.push_back({"Get DataSet growth, " + Rows(sizes[last - 1]) + " -> " + Rows(sizes[last]),
                    "x" + FormatNumber(growth, 2), "rows x" + FormatNumber(rowsGrowth, 0), FormatNumber(growth, 2),
                    "<= " + FormatNumber(goal, 0), Holds(growth, goal)});
  }
  return rows;
}

ReportRow MemoryPerRowFigure(const ServerAddress& server, int64_t smallRows, int64_t largeRows) {
  constexpr double kGoal = 250;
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
  ExpectRows(bare.ReadInBlocks(u"SELECT * FROM " + std::u16string(kTableName)).rows, expected, "MyTable after the inserts");
  return RatioRow("Add Record, median latency vs bare parameterized insert", pair, 1.2);
}

}  // namespace quillmoor::bench
