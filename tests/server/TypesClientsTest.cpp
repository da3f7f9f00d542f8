// A value of every SQL type the server takes, sent by python3-tds and by
// pyodbc over FreeTDS's ODBC driver (each with its defaults) once as a
// literal and once as a parameter, stored in a column of the type and read
// back: the value each client gets is the one SQL Server gives it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/server/ChildProcess.h"
#include "tests/support/TestServer.h"

using namespace quillmoor::test;

namespace {

struct RoundTrip {
  const char* type;     // the column's declared type
  const char* literal;  // the value as T-SQL text
  const char* param;    // the parameter as the client script's JSON: {"kind": value}
  const char* read;     // "literal read back|parameter read back", as the script writes them
};

// The parameters are JSON; a literal is T-SQL with any non-ASCII character
// written as a JSON escape.
const RoundTrip kRoundTrips[] = {
    {"TINYINT", "255", R"({"int": 200})", "255|200"},
    {"SMALLINT", "-32768", R"({"int": -5})", "-32768|-5"},
    {"BIGINT", "9223372036854775807", R"({"int": -9223372036854775808})", "9223372036854775807|-9223372036854775808"},
    {"BIT", "1", R"({"bool": false})", "1|0"},
    {"DECIMAL(10,2)", "-12.50", R"({"decimal": "12345678.91"})", "-12.5|12345678.91"},
    {"NUMERIC(38,10)", "1234567890123456789012345678.0123456789", R"({"decimal": "-0.0000000001"})",
     "1234567890123456789012345678.0123456789|-0.0000000001"},
    {"FLOAT", "1.5E300", R"({"float": 0.1})", "1.5e+300|0.1"},
    {"REAL", "0.5", R"({"float": 0.25})", "0.5|0.25"},
    {"MONEY", "922337203685477.5807", R"({"decimal": "-1.2345"})", "922337203685477.5807|-1.2345"},
    {"SMALLMONEY", "214748.3647", R"({"decimal": "1.5"})", "214748.3647|1.5"},
    {"CHAR(4)", "'ab'", R"({"str": "xyz"})", "ab  |xyz "},
    {"NCHAR(3)", "N'\\u00e9'", R"({"str": "\u4e2d"})", "\xc3\xa9  |\xe4\xb8\xad  "},
    {"VARBINARY(8)", "0x00FF", R"({"bytes": "0a0b"})", "0x00FF|0x0A0B"},
    {"BINARY(3)", "0x01", R"({"bytes": "0203"})", "0x010000|0x020300"},
    {"UNIQUEIDENTIFIER", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'",
     R"({"guid": "00000000-0000-0000-0000-000000000001"})",
     "6F9619FF-8B86-D011-B42D-00C04FC964FF|00000000-0000-0000-0000-000000000001"},
    {"DATE", "'2024-02-29'", R"({"date": "1999-12-31"})", "2024-02-29|1999-12-31"},
    {"TIME(3)", "'13:45:10.1234'", R"({"time": "23:59:59"})", "13:45:10.123000|23:59:59"},
    {"SMALLDATETIME", "'2024-01-01 10:00:29.999'", R"({"datetime": "2079-06-06T23:59:00"})",
     "2024-01-01 10:01:00|2079-06-06 23:59:00"},
    {"SYSNAME", "N'name'", R"({"str": "n2"})", "name|n2"},
};

std::string CasesJson() {
  std::string json = "[";
  for (const RoundTrip& c : kRoundTrips) {
    if (json.size() > 1) json += ",";
    std::string literal;
    for (const char* p = c.literal; *p; ++p) literal += *p == '"' ? std::string("\\\"") : std::string(1, *p);
    json += std::string("{\"type\":\"") + c.type + "\",\"literal\":\"" + literal + "\",\"param\":" + c.param + "}";
  }
  return json + "]";
}

std::vector<std::string> Expected() {
  std::vector<std::string> lines;
  for (const RoundTrip& c : kRoundTrips) lines.push_back(std::string(c.type) + "|" + c.read);
  return lines;
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TypesThroughClients, EveryTypeRoundTripsAsLiteralAndAsParameter) {
  TestServer server;
  const auto pytds = RunProcess({"/usr/bin/python3", QUILLMOOR_TYPES_CLIENT_SCRIPT, "pytds", server.Host(),
                                 std::to_string(server.Port())},
                                CasesJson(), {}, std::chrono::seconds(60));
  ASSERT_EQ(pytds.exitCode, 0) << pytds.output;
  EXPECT_EQ(Lines(pytds.output), Expected());
  const auto pyodbc = RunProcess({"/usr/bin/python3", QUILLMOOR_TYPES_CLIENT_SCRIPT, "pyodbc",
                                  server.OdbcConnectionString()},
                                 CasesJson(), {}, std::chrono::seconds(60));
  ASSERT_EQ(pyodbc.exitCode, 0) << pyodbc.output;
  EXPECT_EQ(Lines(pyodbc.output), Expected());
}

}  // namespace
