#include "bench/fill/TableFiller.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <QStringList>

#include "bench/fill/BatchText.h"
#include "bench/fill/DesignRows.h"
#include "steps/Statements.h"

namespace quillmoor::bench {

std::u16string ReadDatabaseName(int64_t rows) {
  const std::string name = "Bench" + std::to_string(rows);
  return std::u16string(name.begin(), name.end());
}

BenchTable MakeBenchTable(const std::filesystem::path& directory, const std::u16string& name, int64_t rows) {
  return {name, directory / (std::string(name.begin(), name.end()) + ".mdf"), rows};
}

void CreateDatabaseAndTable(OdbcClient& client, const BenchTable& table) {
  const QString database = Q(table.database);
  client.Execute(Batch(steps::CreateDatabaseLines(database, QString::fromStdString(table.file.string()), 5)));
  client.Execute(Batch(steps::CreateTableLines(database, Q(kTableName), Q(kFirstColumn), Q(kSecondColumn))));
}

namespace {

// ISO 8601 without a zone, as the server reads date-time literals.
std::u16string TimeLiteral(const SQL_TIMESTAMP_STRUCT& t) {
  char text[48];
  std::snprintf(text, sizeof text, "'%04d-%02u-%02uT%02u:%02u:%02u'", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::u16string(text, text + std::strlen(text));
}

// INSERT ... VALUES with count design rows from firstIndex on.
std::u16string InsertRowsStatement(int64_t firstIndex, int64_t count) {
  const std::u16string texts = u"(N'" + std::u16string(kDesignFirstName) + u"', N'" +
                               std::u16string(kDesignLastName) + u"', ";
  std::u16string sql = InsertStatement();
  sql.resize(sql.find(u"VALUES") + 6);
  for (int64_t i = 0; i < count; ++i)
    sql += (i == 0 ? u" " : u", ") + texts + TimeLiteral(DesignRowTime(firstIndex + i)) + u")";
  return sql;
}

}  // namespace

void FillTable(OdbcClient& client, const BenchTable& table, int64_t rows, int64_t firstIndex) {
  // A thousand rows a statement (the most one VALUES list takes) and a
  // commit every so many: a million rows fill in seconds, not minutes.
  constexpr int64_t kRowsPerStatement = 1000;
  constexpr int64_t kRowsPerTransaction = 50000;
  client.Execute(Batch({steps::UseDatabaseLine(Q(table.database))}));
  for (int64_t done = 0; done < rows;) {
    const int64_t chunk = std::min(kRowsPerTransaction, rows - done);
    client.BeginTransaction();
    for (int64_t i = 0; i < chunk; i += kRowsPerStatement)
      client.Execute(InsertRowsStatement(firstIndex + done + i, std::min(kRowsPerStatement, chunk - i)));
    client.Commit();
    done += chunk;
  }
}

std::u16string InsertStatement() {
  return u"INSERT INTO " + steps::QuoteIdentifier(Q(kTableName)).toStdU16String() + u" (" +
         steps::QuoteIdentifier(Q(kFirstColumn)).toStdU16String() + u", " +
         steps::QuoteIdentifier(Q(kSecondColumn)).toStdU16String() + u", Date) VALUES (?, ?, ?)";
}

}  // namespace quillmoor::bench
