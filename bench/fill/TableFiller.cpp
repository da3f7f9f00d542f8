#include "bench/fill/TableFiller.h"

#include <QString>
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

void FillTable(OdbcClient& client, const BenchTable& table, int64_t rows, int64_t firstIndex) {
  // Commit every so many rows: one durable write per chunk instead of per
  // row, without one huge transaction.
  constexpr int64_t kRowsPerTransaction = 10000;
  client.Execute(Batch({steps::UseDatabaseLine(Q(table.database))}));
  client.PrepareInsert(InsertStatement());
  for (int64_t done = 0; done < rows;) {
    const int64_t chunk = std::min(kRowsPerTransaction, rows - done);
    client.BeginTransaction();
    for (int64_t i = 0; i < chunk; ++i)
      client.InsertRow(kDesignFirstName, kDesignLastName, DesignRowTime(firstIndex + done + i));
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
