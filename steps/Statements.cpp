#include "steps/Statements.h"

#include <cstring>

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

void RecordLine(QString& line, QStringView id, QStringView first, QStringView second, QStringView date) {
  // Sized once and filled through a pointer (unlike clear(), resize keeps
  // the string's room): a table read builds one line per row.
  line.resize(id.size() + first.size() + second.size() + date.size() + 3);
  char16_t* next = reinterpret_cast<char16_t*>(line.data());
  const auto put = [&next](QStringView field) {
    if (field.isEmpty()) return;  // an empty view may have no data pointer at all
    std::memcpy(next, field.utf16(), static_cast<std::size_t>(field.size()) * sizeof(char16_t));
    next += field.size();
  };
  put(id);
  *next++ = u',';
  put(first);
  *next++ = u',';
  put(second);
  *next++ = u',';
  put(date);
}

}  // namespace quillmoor::steps
