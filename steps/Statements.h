// Statement composition for the four actions of the window.
//
// Every name typed by the user reaches the server as a delimited identifier
// built by QuoteIdentifier, and every value as a parameter marker; nothing here
// touches widgets, the network or files.
#pragma once

#include <QString>
#include <QStringList>

namespace quillmoor::steps {

// "name" with every inner double quotation mark doubled.
QString QuoteIdentifier(const QString& name);

// USE "database"; -- the first line of every batch that works inside the
// database of panel 2.
QString UseDatabaseLine(const QString& databaseName);

// The seven lines of CREATE DATABASE ... ON (NAME, FILENAME, SIZE).
QStringList CreateDatabaseLines(const QString& databaseName, const QString& fileName, int sizeInMegabytes);

// The nine lines that create the four-column table inside databaseName.
QStringList CreateTableLines(const QString& databaseName, const QString& tableName, const QString& firstColumn,
                             const QString& secondColumn);
// The same table with another type for the two text columns, such as
// VARCHAR(50) for a table that shows what a code page keeps.
QStringList CreateTableLinesOfTextType(const QString& databaseName, const QString& tableName,
                                       const QString& firstColumn, const QString& secondColumn,
                                       const QString& textType);

// The three lines of the insert, with the parameter markers :a, :b and :c.
QStringList AddRecordLines(const QString& databaseName, const QString& tableName, const QString& firstColumn,
                           const QString& secondColumn);

// The two lines that read the whole table.
QStringList SelectTableLines(const QString& databaseName, const QString& tableName);

// The fields of a record line: Id, the two named text columns, Date.
inline constexpr int kRecordLineFields = 4;

// The field texts of one row joined by single commas, nothing quoted or
// escaped: writeField(n) writes the text of field n, from 0 to
// kRecordLineFields - 1, and writeComma() a comma, so that a table read
// writes each value straight into its line.
template <typename WriteField, typename WriteComma>
void WriteRecordLine(WriteField&& writeField, WriteComma&& writeComma) {
  for (int field = 0; field < kRecordLineFields; ++field) {
    if (field > 0) writeComma();
    writeField(field);
  }
}

}  // namespace quillmoor::steps
