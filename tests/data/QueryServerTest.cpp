#include <gtest/gtest.h>

#include "data/Connection.h"
#include "data/DataError.h"
#include "data/Query.h"
#include "tests/support/TestServer.h"

namespace quillmoor::data {
namespace {

TEST(QueryServer, SelectsAConstant) {
  test::TestServer server;
  Connection connection(u"ADOConnection1"_qs);
  connection.SetConnectionString(QString::fromStdString(server.OleDbConnectionString()));
  Query query(u"ADOQuery1"_qs, connection);
  query.SQL().Add(u"SELECT 1 AS One"_qs);
  query.Open();
  EXPECT_EQ(query.FieldByName(u"one"_qs).AsWideText(), u"1"_qs);
}

}  // namespace
}  // namespace quillmoor::data
