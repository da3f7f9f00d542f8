#include "steps/Statements.h"

#include <gtest/gtest.h>

using namespace quillmoor::steps;

namespace {

QStringList Lines(std::initializer_list<const char16_t*> lines) {
  QStringList out;
  for (const char16_t* line : lines) out << QString::fromUtf16(line);
  return out;
}

}  // namespace

TEST(StatementsTest, DesignValuesGiveTheExactLines) {
  EXPECT_EQ(CreateDatabaseLines(u"MyDatabase"_qs, uR"(C:\MyDatabase.mdf)"_qs, 5),
            Lines({u"CREATE DATABASE \"MyDatabase\"", u"ON", u"(", u"NAME = \"MyDatabase_dat\",",
                   uR"(FILENAME = "C:\MyDatabase.mdf",)", u"SIZE = 5", u")"}));
  EXPECT_EQ(CreateTableLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs),
            Lines({u"USE \"MyDatabase\";", u"CREATE TABLE \"MyTable\"", u"(", u"Id INT IDENTITY(1,1) NOT NULL,",
                   u"\"FirstName\" NVARCHAR(50),", u"\"LastName\" NVARCHAR(50),", u"Date DATETIME,",
                   u"PRIMARY KEY (Id)", u")"}));
  EXPECT_EQ(CreateTableLinesOfTextType(u"D"_qs, u"T"_qs, u"A"_qs, u"B"_qs, u"VARCHAR(50)"_qs),
            Lines({u"USE \"D\";", u"CREATE TABLE \"T\"", u"(", u"Id INT IDENTITY(1,1) NOT NULL,", u"\"A\" VARCHAR(50),",
                   u"\"B\" VARCHAR(50),", u"Date DATETIME,", u"PRIMARY KEY (Id)", u")"}));
  EXPECT_EQ(AddRecordLines(u"MyDatabase"_qs, u"MyTable"_qs, u"FirstName"_qs, u"LastName"_qs),
            Lines({u"USE \"MyDatabase\";", u"INSERT INTO \"MyTable\"",
                   u"(\"FirstName\", \"LastName\", Date) VALUES (:a, :b, :c)"}));
  EXPECT_EQ(SelectTableLines(u"MyDatabase"_qs, u"MyTable"_qs),
            Lines({u"USE \"MyDatabase\";", u"SELECT * FROM \"MyTable\""}));
}

// Whatever a name holds, it stays between its two delimiters: only the double
// quotation mark is doubled, everything else passes as it is.
TEST(StatementsTest, NamesStayInsideTheirDelimiters) {
  struct Case {
    const char16_t* name;
    const char16_t* quoted;
  };
  const Case cases[] = {
      {u"", u"\"\""},
      {u"a\"b", u"\"a\"\"b\""},
      {u"\"", u"\"\"\"\""},
      {u"\"\"; DROP TABLE x; --", u"\"\"\"\"\"; DROP TABLE x; --\""},
      {u"it's", u"\"it's\""},
      {u"[x]]", u"\"[x]]\""},
      {u"a;b", u"\"a;b\""},
      {u"C:\\x", u"\"C:\\x\""},
      {u"two words", u"\"two words\""},
      {u"Каталог", u"\"Каталог\""},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    const QString quoted = QString::fromUtf16(c.quoted);
    EXPECT_EQ(QuoteIdentifier(name), quoted) << name.toStdString();
    EXPECT_EQ(UseDatabaseLine(name), u"USE "_qs + quoted + u";"_qs);
    const QStringList create = CreateDatabaseLines(name, name, 7);
    EXPECT_EQ(create[0], u"CREATE DATABASE "_qs + quoted);
    EXPECT_EQ(create[3], u"NAME = "_qs + QuoteIdentifier(name + u"_dat"_qs) + u","_qs);
    EXPECT_EQ(create[4], u"FILENAME = "_qs + quoted + u","_qs);
    EXPECT_EQ(CreateTableLines(name, name, name, u"x"_qs)[4], quoted + u" NVARCHAR(50),"_qs);
    EXPECT_EQ(AddRecordLines(u"d"_qs, name, u"x"_qs, name)[2],
              u"(\"x\", "_qs + quoted + u", Date) VALUES (:a, :b, :c)"_qs);
  }
}

TEST(StatementsTest, SizeIsPlainDecimal) {
  EXPECT_EQ(CreateDatabaseLines(u"d"_qs, u"f"_qs, 2)[5], u"SIZE = 2"_qs);
  EXPECT_EQ(CreateDatabaseLines(u"d"_qs, u"f"_qs, 100)[5], u"SIZE = 100"_qs);
}

// Fields are written in their order, a comma between each two.
TEST(StatementsTest, RecordLineJoinsWithoutQuoting) {
  const QString fields[] = {u"1"_qs, u"КАТAЛОГИ, ЖУРНАЛЫ"_qs, u"税务代理"_qs, u"12/22/26 1:02:03 AM"_qs};
  QString line;
  WriteRecordLine([&](int field) { line += fields[field]; }, [&] { line += u','; });
  EXPECT_EQ(line, u"1,КАТAЛОГИ, ЖУРНАЛЫ,税务代理,12/22/26 1:02:03 AM"_qs);
  QString empty;
  WriteRecordLine([](int) {}, [&] { empty += u','; });
  EXPECT_EQ(empty, u",,,"_qs);
}
