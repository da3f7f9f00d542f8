#include <gtest/gtest.h>

#include "data/ErrorText.h"

namespace quillmoor::data {
namespace {

TEST(ErrorText, RemovesDriverPrefixesAndTrailingStops) {
  EXPECT_EQ(CleanDiagnosticText(u"[FreeTDS][SQL Server]Invalid object name 'T1'. "_qs, {}),
            u"Invalid object name 'T1'"_qs);
  EXPECT_EQ(CleanDiagnosticText(u"[unixODBC][Driver Manager]Data source name not found..."_qs, {}),
            u"Data source name not found"_qs);
  EXPECT_EQ(CleanDiagnosticText(u"No prefix [kept] here."_qs, {}), u"No prefix [kept] here"_qs);
}

TEST(ErrorText, MasksThePassword) {
  EXPECT_EQ(CleanDiagnosticText(u"[FreeTDS]Login failed, PWD=s3cret;"_qs, u"s3cret"_qs),
            u"Login failed, PWD=********;"_qs);
}

struct ConnectFailure {
  const char16_t* driverText;
  const char16_t* address;
  bool integratedWithoutTicket;
  const char16_t* shown;
};

class ConnectFailureTest : public testing::TestWithParam<ConnectFailure> {};

TEST_P(ConnectFailureTest, ReadsAsASqlServerUserExpects) {
  const ConnectFailure& c = GetParam();
  EXPECT_EQ(ConnectFailureText(QString::fromUtf16(c.driverText), QString::fromUtf16(c.address), c.integratedWithoutTicket),
            QString::fromUtf16(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectFailureTest,
    testing::Values(
        ConnectFailure{u"Unable to connect to data source", u"127.0.0.1,1433", true,
                       u"The integrated login (Integrated Security=SSPI) needs a Kerberos ticket for this user (run "
                       u"kinit), or give User ID and Password instead"},
        // With a ticket the driver's text stays: the ticket was not the problem.
        ConnectFailure{u"Unable to connect to data source", u"127.0.0.1,1433", false, u"Unable to connect to data source"},
        // An unreachable server is named as such even without a ticket.
        ConnectFailure{u"Unable to connect: Adaptive Server is unavailable or does not exist", u"db.example.org,1500",
                       true,
                       u"Cannot connect to SQL Server at db.example.org,1500: the server is unavailable or does not "
                       u"exist, or it does not accept TCP/IP connections"},
        ConnectFailure{u"Unable to connect: Adaptive Server is unavailable or does not exist", u"", false,
                       u"Cannot connect to SQL Server: the server is unavailable or does not exist, or it does not "
                       u"accept TCP/IP connections"},
        ConnectFailure{u"Adaptive Server connection failed", u"PC1\\SQLEXPRESS", false,
                       u"The connection to SQL Server at PC1\\SQLEXPRESS failed"},
        ConnectFailure{u"Adaptive Server connection timed out", u"10.0.0.5,1433", false,
                       u"Cannot connect to SQL Server at 10.0.0.5,1433: the connection timed out"},
        ConnectFailure{u"Read attempted while out of synchronization with Adaptive Server", u"h,1", false,
                       u"Read attempted while out of synchronization with SQL Server"},
        ConnectFailure{u"Login failed for user 'sa'", u"h,1", true, u"Login failed for user 'sa'"}));

}  // namespace
}  // namespace quillmoor::data
