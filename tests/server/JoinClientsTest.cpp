// INNER and LEFT joins between two tables through the FreeTDS ODBC driver:
// each query of a table with the rows it must bring, each refused query with
// SQL Server's number and text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/OdbcClient.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;

namespace {

const std::u16string kSetUp =
    u"CREATE TABLE Author (Id INT PRIMARY KEY, Name NVARCHAR(20), City NVARCHAR(20)); "
    u"CREATE TABLE Book (Id INT PRIMARY KEY, AuthorId INT, Title NVARCHAR(40), Pages INT); "
    u"INSERT INTO Author VALUES (1, N'\u041f\u0443\u0448\u043a\u0438\u043d', N'Moscow'), (2, N'Austen', N'Bath'), "
    u"(3, N'\u674e\u767d', NULL); "
    u"INSERT INTO Book VALUES (10, 1, N'\u041e\u043d\u0435\u0433\u0438\u043d', 300), "
    u"(11, 1, N'\u0414\u0443\u0431\u0440\u043e\u0432\u0441\u043a\u0438\u0439', 150), (12, 2, N'Emma', 400), "
    u"(13, 9, N'Orphan', 50)";

const std::u16string kPushkin = u"\u041f\u0443\u0448\u043a\u0438\u043d";
const std::u16string kLiBai = u"\u674e\u767d";
const std::u16string kOnegin = u"\u041e\u043d\u0435\u0433\u0438\u043d";
const std::u16string kDubrovsky = u"\u0414\u0443\u0431\u0440\u043e\u0432\u0441\u043a\u0438\u0439";
const std::nullopt_t null = std::nullopt;

struct JoinCase {
  std::u16string sql;
  std::vector<OdbcRow> rows;
};

std::vector<JoinCase> JoinCases() {
  return {
      {u"SELECT a.Name, b.Title FROM Author a INNER JOIN Book b ON b.AuthorId = a.Id ORDER BY b.Id",
       {{kPushkin, kOnegin}, {kPushkin, kDubrovsky}, {u"Austen", u"Emma"}}},
      {u"SELECT a.Name, b.Title FROM Author AS a LEFT OUTER JOIN Book AS b ON a.Id = b.AuthorId ORDER BY a.Id, b.Id",
       {{kPushkin, kOnegin}, {kPushkin, kDubrovsky}, {u"Austen", u"Emma"}, {kLiBai, null}}},
      {u"SELECT * FROM Author a JOIN Book b ON a.Id = b.AuthorId WHERE b.Pages > 200 ORDER BY b.Pages",
       {{u"1", kPushkin, u"Moscow", u"10", u"1", kOnegin, u"300"}, {u"2", u"Austen", u"Bath", u"12", u"2", u"Emma", u"400"}}},
      {u"SELECT b.*, Name FROM Book b JOIN Author a ON a.Id = b.AuthorId WHERE Title = N'Emma'",
       {{u"12", u"2", u"Emma", u"400", u"Austen"}}},
      {u"SELECT Author.Name, Book.Title FROM Author JOIN Book ON Book.AuthorId = Author.Id WHERE Book.Pages < 200",
       {{kPushkin, kDubrovsky}}},
      // A condition SQLite cannot test (LIKE over a column) is tested row by row.
      {u"SELECT a.Name, b.Title FROM Author a JOIN Book b ON b.AuthorId = a.Id AND b.Title LIKE N'e%'",
       {{u"Austen", u"Emma"}}},
      // The ON's constant and the WHERE's each meet their own column.
      {u"SELECT a.Name, b.Title FROM Author a LEFT JOIN Book b ON b.AuthorId = a.Id AND b.Pages > 200 "
       u"WHERE a.Id < 3 ORDER BY a.Id",
       {{kPushkin, kOnegin}, {u"Austen", u"Emma"}}},
      {u"SELECT a.Name FROM Author a LEFT JOIN Book b ON b.AuthorId = a.Id WHERE b.Id IS NULL", {{kLiBai}}},
      {u"SELECT a.Name, b.Title FROM Author a RIGHT JOIN Book b ON a.Id = b.AuthorId WHERE a.Id IS NULL",
       {{null, u"Orphan"}}},
      {u"SELECT a.Name, b.Title FROM Author a FULL OUTER JOIN Book b ON a.Id = b.AuthorId "
       u"WHERE a.Id IS NULL OR b.Id IS NULL ORDER BY b.Id",
       {{kLiBai, null}, {null, u"Orphan"}}},
      {u"SELECT COUNT(*) FROM Author a JOIN Book b ON a.Id = b.AuthorId", {{u"3"}}},
      {u"SELECT DISTINCT a.City FROM Author a JOIN Book b ON a.Id = b.AuthorId ORDER BY a.City",
       {{u"Bath"}, {u"Moscow"}}},
      {u"SELECT a.Name, COUNT(b.Id), SUM(b.Pages) FROM Author a LEFT JOIN Book b ON b.AuthorId = a.Id "
       u"GROUP BY a.Name ORDER BY a.Name",
       {{u"Austen", u"1", u"400"}, {kPushkin, u"2", u"450"}, {kLiBai, u"0", null}}},
      // SELECT @v = reads the joined rows too; the last one's value stays.
      {u"DECLARE @t NVARCHAR(40); SELECT @t = b.Title FROM Author a JOIN Book b ON a.Id = b.AuthorId "
       u"WHERE a.Name = N'Austen'; SELECT @t",
       {{u"Emma"}}},
      {u"SELECT TOP 1 b.Title + N' / ' + a.Name AS Both FROM Book b JOIN Author a ON a.Id = b.AuthorId ORDER BY b.Pages",
       {{kDubrovsky + u" / " + kPushkin}}},
  };
}

struct RefusedJoin {
  std::u16string sql;
  int number;
  std::u16string text;
};

std::vector<RefusedJoin> RefusedJoins() {
  return {
      {u"SELECT Id FROM Author a JOIN Book b ON a.Id = b.AuthorId", 209, u"Ambiguous column name 'Id'."},
      {u"SELECT x.Name FROM Author a JOIN Book b ON a.Id = b.AuthorId", 4104,
       u"The multi-part identifier \"x.Name\" could not be bound."},
      // Once a table has an alias, its name no longer qualifies its columns.
      {u"SELECT Author.Name FROM Author a JOIN Book b ON a.Id = b.AuthorId", 4104,
       u"The multi-part identifier \"Author.Name\" could not be bound."},
      {u"SELECT a.Nope FROM Author a JOIN Book b ON a.Id = b.AuthorId", 207, u"Invalid column name 'Nope'."},
      {u"SELECT * FROM Author a JOIN Book b ON a.Id = b.Writer", 207, u"Invalid column name 'Writer'."},
      {u"SELECT c.* FROM Author a JOIN Book b ON a.Id = b.AuthorId", 4104,
       u"The multi-part identifier \"c\" could not be bound."},
      {u"SELECT * FROM Author JOIN Author ON Author.Id = Author.Id", 1013,
       u"The objects \"Author\" and \"Author\" in the FROM clause have duplicate exposed names. Use correlation names "
       u"to distinguish them."},
      {u"SELECT * FROM Author a LEFT JOIN Book b ON b.Title LIKE a.Name", 50000,
       u"This server does not join on a condition other than comparisons of columns and constants in an outer join."},
      {u"SELECT a.Name, COUNT(*) FROM Author a JOIN Book b ON a.Id = b.AuthorId", 8120,
       u"Column 'a.Name' is invalid in the select list because it is not contained in either an aggregate function "
       u"or the GROUP BY clause."},
  };
}

class JoinsThroughOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    OdbcClient setup(server.OdbcConnectionString());
    setup.Execute(u"CREATE DATABASE Joins");
    client.emplace(server.OdbcConnectionString("Joins"));
    client->Execute(kSetUp);
  }
  TestServer server;
  std::optional<OdbcClient> client;
};

}  // namespace

TEST_F(JoinsThroughOdbc, QueriesBringTheirRows) {
  for (const JoinCase& c : JoinCases()) {
    try {
      EXPECT_EQ(client->Execute(c.sql).rows, c.rows) << ToUtf8(c.sql);
    } catch (const OdbcError& error) {
      ADD_FAILURE() << ToUtf8(c.sql) << ": " << error.what();
    }
  }
}

TEST_F(JoinsThroughOdbc, RefusedWithSqlServersNumbersAndTexts) {
  for (const RefusedJoin& c : RefusedJoins()) {
    try {
      client->Execute(c.sql);
      ADD_FAILURE() << "no error for " << ToUtf8(c.sql);
    } catch (const OdbcError& error) {
      EXPECT_TRUE(error.Has(c.number)) << error.what();
      EXPECT_NE(error.text.find(c.text), std::u16string::npos) << error.what();
    }
  }
}
