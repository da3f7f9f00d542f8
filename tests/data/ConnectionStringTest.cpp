#include <gtest/gtest.h>

#include "data/ConnectionString.h"
#include "data/DataError.h"

namespace quillmoor::data {
namespace {

constexpr auto kTail = u"TDS_Version=7.4;ClientCharset=UTF-8";

struct Translation {
  const char16_t* oleDb;
  const char16_t* odbc;  // without the common tail
};

class TranslationTest : public testing::TestWithParam<Translation> {};

TEST_P(TranslationTest, MapsOntoTheFreeTdsDriver) {
  const OdbcLogin login = TranslateConnectionString(QString::fromUtf16(GetParam().oleDb));
  EXPECT_EQ(login.connectionString, QString::fromUtf16(GetParam().odbc) + QString::fromUtf16(kTail));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TranslationTest,
    testing::Values(
        Translation{u"Provider=SQLNCLI10.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
                    u"Initial Catalog=master;Data Source=(local);Initial File Name=\"\";Server SPN=\"\"",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};DATABASE={master};Trusted_Connection=Yes;"},
        Translation{u"Provider=SQLOLEDB;Data Source=.;User ID=sa;Password=secret",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};UID={sa};PWD={secret};"},
        Translation{u"provider=msoledbsql; data source = LocalHost ;integrated security=true",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};Trusted_Connection=Yes;"},
        Translation{u"Provider=SQLNCLI11;Data Source=db.example.org,14330;User ID=u",
                    u"DRIVER={FreeTDS};SERVER={db.example.org};PORT={14330};UID={u};PWD={};"},
        Translation{u"Provider=SQLNCLI10;Data Source=tcp:10.0.0.5,1500;User ID=u",
                    u"DRIVER={FreeTDS};SERVER={10.0.0.5};PORT={1500};UID={u};PWD={};"},
        Translation{u"Provider=SQLNCLI10.1;Data Source=PC1\\SQLEXPRESS;Integrated Security=yes",
                    u"DRIVER={FreeTDS};SERVER={PC1\\SQLEXPRESS};Trusted_Connection=Yes;"},
        Translation{u"Provider=SQLNCLI10.1;Data Source=(local)\\SQLEXPRESS;Integrated Security=SSPI",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1\\SQLEXPRESS};Trusted_Connection=Yes;"},
        // Quoted values keep ';' and '=' and doubled quotes; blanks inside quotes stay.
        Translation{u"Provider=SQLNCLI10.1;Data Source=h;User ID='o''brien';Password=\" a;b=c\"\"d \";"
                    u"Application Name=Quill moor;Workstation ID=WS1;Connect Timeout=5",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={o'brien};PWD={ a;b=c\"d };APP={Quill moor};"
                    u"WSID={WS1};"},
        // A value holding ';' and a keyword of its own stays one value.
        Translation{u"Provider=SQLNCLI10.1;Data Source=h;User ID=u;Password=\"x;DRIVER={Other\"",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={u};PWD={x;DRIVER={Other};"}));

TEST(ConnectionString, CarriesTheLoginTimeoutAndThePasswordToMask) {
  EXPECT_EQ(TranslateConnectionString(u"Provider=SQLNCLI10.1;Integrated Security=SSPI"_qs).loginTimeoutSeconds, 15);
  const OdbcLogin login = TranslateConnectionString(u"Provider=SQLNCLI10.1;User ID=u;Password=pw;Connect Timeout=3"_qs);
  EXPECT_EQ(login.loginTimeoutSeconds, 3);
  EXPECT_EQ(login.password, u"pw"_qs);
}

struct Refusal {
  const char16_t* oleDb;
  const char16_t* message;
};

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, FailsWithAMessageNamingTheProblem) {
  try {
    TranslateConnectionString(QString::fromUtf16(GetParam().oleDb));
    FAIL() << "accepted";
  } catch (const DataError& e) {
    EXPECT_EQ(e.message(), QString::fromUtf16(GetParam().message));
    EXPECT_FALSE(e.message().contains(u"hunter2"_qs));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, RefusalTest,
    testing::Values(
        Refusal{u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb",
                u"Provider cannot be found. It may not be properly installed"},
        Refusal{u"Data Source=(local);Integrated Security=SSPI",
                u"Provider cannot be found. It may not be properly installed"},
        Refusal{u"Provider=SQLNCLI10.1;Packet Size=4096", u"Connection string key 'Packet Size' is not supported"},
        Refusal{u"Provider=SQLNCLI10.1;Initial File Name=C:\\x.mdf",
                u"Connection string key 'Initial File Name' is supported only with an empty value"},
        Refusal{u"Provider=SQLNCLI10.1;Data Source=np:\\\\.\\pipe\\sql",
                u"Connection string value of 'Data Source' names the protocol 'np'; only tcp is supported"},
        Refusal{u"Provider=SQLNCLI10.1;Data Source=h,99999", u"Connection string value of 'Data Source' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Integrated Security=maybe",
                u"Connection string value of 'Integrated Security' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Connect Timeout=soon", u"Connection string value of 'Connect Timeout' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Password=\"hunter2",
                u"Connection string is not valid: the value of 'Password' has no closing quotation mark"},
        Refusal{u"Provider=SQLNCLI10.1;Password=\"hunter2\"x;",
                u"Connection string is not valid: text follows the quoted value of 'Password'"},
        // '}' would end the braced value early for the driver manager.
        Refusal{u"Provider=SQLNCLI10.1;User ID=u;Password=\"hunter2};DRIVER={Other\"",
                u"Connection string value of 'Password' cannot contain '}'"},
        Refusal{u"Provider=SQLNCLI10.1;Password hunter2",
                u"Connection string is not valid: the pair after 'Provider' has no '='"},
        Refusal{u"hunter2", u"Connection string is not valid: its first pair has no '='"}));

}  // namespace
}  // namespace quillmoor::data
