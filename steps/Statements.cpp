#include "steps/Statements.h"

namespace quillmoor::steps {

QString QuoteIdentifier(const QString& name) {
  QString quoted;
  quoted.reserve(name.size() + 2);
  quoted += u'"';
  for (QChar c : name) {
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

QString UseDatabaseLine(const QString& databaseName) {
  return u"USE "_qs + QuoteIdentifier(databaseName) + u';';
}

QStringList CreateDatabaseLines(const QString& databaseName, const QString& fileName, int sizeInMegabytes) {
  return {
      u"CREATE DATABASE "_qs + QuoteIdentifier(databaseName),
      u"ON"_qs,
      u"("_qs,
      u"NAME = "_qs + QuoteIdentifier(databaseName + u"_dat"_qs) + u',',
      u"FILENAME = "_qs + QuoteIdentifier(fileName) + u',',
      u"SIZE = "_qs + QString::number(sizeInMegabytes),
      u")"_qs,
  };
}

QStringList CreateTableLines(const QString& databaseName, const QString& tableName, const QString& firstColumn,
                             const QString& secondColumn) {
  return CreateTableLinesOfTextType(databaseName, tableName, firstColumn, secondColumn, u"NVARCHAR(50)"_qs);
}

QStringList CreateTableLinesOfTextType(const QString& databaseName, const QString& tableName,
                                       const QString& firstColumn, const QString& secondColumn,
                                       const QString& textType) {
  return {
      UseDatabaseLine(databaseName),
      u"CREATE TABLE "_qs + QuoteIdentifier(tableName),
      u"("_qs,
      u"Id INT IDENTITY(1,1) NOT NULL,"_qs,
      QuoteIdentifier(firstColumn) + u' ' + textType + u',',
      QuoteIdentifier(secondColumn) + u' ' + textType + u',',
      u"Date DATETIME,"_qs,
      u"PRIMARY KEY (Id)"_qs,
      u")"_qs,
  };
}

QStringList AddRecordLines(const QString& databaseName, const QString& tableName, const QString& firstColumn,
                           const QString& secondColumn) {
  return {
      UseDatabaseLine(databaseName),
      u"INSERT INTO "_qs + QuoteIdentifier(tableName),
      u"("_qs + QuoteIdentifier(firstColumn) + u", "_qs + QuoteIdentifier(secondColumn) +
          u", Date) VALUES (:a, :b, :c)"_qs,
  };
}

QStringList SelectTableLines(const QString& databaseName, const QString& tableName) {
  return {UseDatabaseLine(databaseName), u"SELECT * FROM "_qs + QuoteIdentifier(tableName)};
}

}  // namespace quillmoor::steps
