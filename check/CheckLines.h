// The statement lines the check sends besides the window's own: its
// database, the VARCHAR table, the literal inserts and the clean-up. Names go
// through steps::QuoteIdentifier, texts into literals with their apostrophes
// doubled.
#pragma once

#include <QString>
#include <QStringList>

namespace quillmoor::check {

// 'text' or N'text', every apostrophe doubled.
QString QuoteLiteral(const QString& text, bool national);

// CREATE DATABASE "name": the data file goes to the server's default place.
QStringList CreateDatabaseLines(const QString& database);

// The window's insert with the two texts as literals ('...' or N'...') and
// the date still the parameter :c.
QStringList LiteralInsertLines(const QString& database, const QString& table, const QString& firstColumn,
                               const QString& secondColumn, const QString& first, const QString& second,
                               bool national);

QStringList DropDatabaseLines(const QString& database);
QStringList DropTableLines(const QString& database, const QString& table);

// One row, one column: the database's collation.
QStringList CollationLines(const QString& database);
// One row, one column: @@VERSION.
QStringList ServerVersionLines();

}  // namespace quillmoor::check
