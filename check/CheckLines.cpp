#include "check/CheckLines.h"

#include "steps/Statements.h"

namespace quillmoor::check {

using steps::QuoteIdentifier;
using steps::UseDatabaseLine;

QString QuoteLiteral(const QString& text, bool national) {
  QString quoted = national ? u"N'"_qs : u"'"_qs;
  quoted.reserve(text.size() + 3);
  for (QChar c : text) {
    if (c == u'\'') quoted += u'\'';
    quoted += c;
  }
  quoted += u'\'';
  return quoted;
}

QStringList CreateDatabaseLines(const QString& database) { return {u"CREATE DATABASE "_qs + QuoteIdentifier(database)}; }

QStringList LiteralInsertLines(const QString& database, const QString& table, const QString& firstColumn,
                               const QString& secondColumn, const QString& first, const QString& second,
                               bool national) {
  return {
      UseDatabaseLine(database),
      u"INSERT INTO "_qs + QuoteIdentifier(table),
      u"("_qs + QuoteIdentifier(firstColumn) + u", "_qs + QuoteIdentifier(secondColumn) + u", Date) VALUES ("_qs +
          QuoteLiteral(first, national) + u", "_qs + QuoteLiteral(second, national) + u", :c)"_qs,
  };
}

QStringList DropDatabaseLines(const QString& database) {
  return {UseDatabaseLine(u"master"_qs), u"DROP DATABASE "_qs + QuoteIdentifier(database)};
}

QStringList DropTableLines(const QString& database, const QString& table) {
  return {UseDatabaseLine(database), u"DROP TABLE "_qs + QuoteIdentifier(table)};
}

QStringList CollationLines(const QString& database) {
  return {UseDatabaseLine(database), u"SELECT DATABASEPROPERTYEX(DB_NAME(), 'Collation')"_qs};
}

QStringList ServerVersionLines() { return {u"SELECT @@VERSION"_qs}; }

}  // namespace quillmoor::check
