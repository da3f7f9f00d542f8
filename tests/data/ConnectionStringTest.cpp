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
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};DATABASE={master};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLOLEDB;Data Source=.;User ID=sa;Password=secret",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};UID={sa};PWD={secret};PacketSize=16384;Encryption=request;"},
        Translation{u"provider=msoledbsql; data source = LocalHost ;integrated security=true",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Data Source=db.example.org,14330;User ID=u",
                    u"DRIVER={FreeTDS};SERVER={db.example.org};PORT={14330};UID={u};PWD={};PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI10;Data Source=tcp:10.0.0.5,1500;User ID=u",
                    u"DRIVER={FreeTDS};SERVER={10.0.0.5};PORT={1500};UID={u};PWD={};PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI10.1;Data Source=PC1\\SQLEXPRESS;Integrated Security=yes",
                    u"DRIVER={FreeTDS};SERVER={PC1\\SQLEXPRESS};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI10.1;Data Source=(local)\\SQLEXPRESS;Integrated Security=SSPI",
                    u"DRIVER={FreeTDS};SERVER={127.0.0.1\\SQLEXPRESS};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        // Quoted values keep ';' and '=' and doubled quotes; blanks inside quotes stay.
        Translation{u"Provider=SQLNCLI10.1;Data Source=h;User ID='o''brien';Password=\" a;b=c\"\"d \";"
                    u"Application Name=Quill moor;Workstation ID=WS1;Connect Timeout=5",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={o'brien};PWD={ a;b=c\"d };APP={Quill moor};"
                    u"WSID={WS1};PacketSize=16384;Encryption=request;"},
        // A value holding ';' and a keyword of its own stays one value.
        Translation{u"Provider=SQLNCLI10.1;Data Source=h;User ID=u;Password=\"x;DRIVER={Other\"",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={u};PWD={x;DRIVER={Other};PacketSize=16384;Encryption=request;"},
        // The synonyms users copy from other tools.
        Translation{u"Provider=MSOLEDBSQL;Server=s1,1500;Database=d1;UID=u1;PWD=p1;APP=a1;WSID=w1",
                    u"DRIVER={FreeTDS};SERVER={s1};PORT={1500};DATABASE={d1};UID={u1};PWD={p1};APP={a1};WSID={w1};"
                    u"PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Address=10.1.2.3;Trusted_Connection=yes",
                    u"DRIVER={FreeTDS};SERVER={10.1.2.3};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Addr=h2\\INST;Integrated Security=SSPI",
                    u"DRIVER={FreeTDS};SERVER={h2\\INST};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Network Address=tcp:h3,1444;Network Library=DBMSSOCN;Integrated Security=SSPI",
                    u"DRIVER={FreeTDS};SERVER={h3};PORT={1444};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Data Source=h;Network=dbmssocn;Trusted_Connection=no;User ID=u",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};UID={u};PWD={};PacketSize=16384;Encryption=request;"},
        // Encryption, with the certificate trusted (the driver checks none of its own); without it
        // the login alone is encrypted (request), as SQL Server's own providers do.
        Translation{u"Provider=SQLNCLI11;Data Source=h;Integrated Security=SSPI;Use Encryption for Data=True;"
                    u"Trust Server Certificate=True",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=require;"},
        Translation{u"Provider=MSOLEDBSQL;Data Source=h;Integrated Security=SSPI;Encrypt=mandatory;"
                    u"TrustServerCertificate=yes;HostNameInCertificate=db.example.org",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=require;"},
        Translation{u"Provider=MSOLEDBSQL;Data Source=h;Integrated Security=SSPI;Encrypt=Optional;"
                    u"Host Name In Certificate=db.example.org",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        Translation{u"Provider=MSOLEDBSQL;Data Source=h;Integrated Security=SSPI;Encrypt=no;Use Encryption for Data=false;"
                    u"TrustServerCertificate=false;Trust Server Certificate=no",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        // Settings the driver has a keyword for.
        Translation{u"Provider=SQLNCLI11;Data Source=h;Integrated Security=SSPI;Packet Size=8192;"
                    u"Application Intent=readonly;Language=Deutsch",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;Language={Deutsch};"
                    u"PacketSize=8192;ApplicationIntent=ReadOnly;Encryption=request;"},
        Translation{u"Provider=SQLNCLI11;Data Source=h;Integrated Security=SSPI;ApplicationIntent=ReadWrite",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"},
        // Accepted and without effect here.
        Translation{u"Provider=SQLNCLI11;Data Source=h;Integrated Security=SSPI;MultiSubnetFailover=True;"
                    u"Auto Translate=False;AutoTranslate=yes;Persist Security Info=True",
                    u"DRIVER={FreeTDS};SERVER={h};PORT={1433};Trusted_Connection=Yes;PacketSize=16384;Encryption=request;"}));

struct PassThrough {
  const char16_t* oleDb;
  const char16_t* odbc;
};

class MsdasqlTest : public testing::TestWithParam<PassThrough> {};

TEST_P(MsdasqlTest, PassesTheOdbcKeysOnBraced) {
  const OdbcLogin login = TranslateConnectionString(QString::fromUtf16(GetParam().oleDb));
  EXPECT_EQ(login.connectionString, QString::fromUtf16(GetParam().odbc));
}

INSTANTIATE_TEST_SUITE_P(
    Strings, MsdasqlTest,
    testing::Values(
        PassThrough{u"Provider=MSDASQL;DSN=mydsn", u"DSN={mydsn};"},
        PassThrough{u"Provider=MSDASQL.1;Data Source=mydsn;User ID=u;Password=p;Initial Catalog=c;"
                    u"Persist Security Info=False;Connect Timeout=4",
                    u"DSN={mydsn};UID={u};PWD={p};DATABASE={c};"},
        PassThrough{u"Provider=msdasql;Driver={ODBC Driver 18 for SQL Server};Server=tcp:h,1433;Encrypt=yes;"
                    u"UID=u;PWD=p",
                    u"Driver={ODBC Driver 18 for SQL Server};Server={tcp:h,1433};Encrypt={yes};UID={u};PWD={p};"},
        // Closing braces are doubled, so a value cannot end early; a repeated keyword takes the last value.
        PassThrough{u"Provider=MSDASQL;DSN=d;PWD=\"a}b;c\";UID=x;uid=y",
                    u"DSN={d};PWD={a}}b;c};UID={y};"},
        PassThrough{u"Provider=MSDASQL;Driver={My}}Driver};DSN= {x} ", u"Driver={My}}Driver};DSN={x};"}));

TEST(ConnectionString, MsdasqlKeepsTheTimeoutAndThePasswordToMask) {
  const OdbcLogin login = TranslateConnectionString(u"Provider=MSDASQL;DSN=d;Password=pw;Connect Timeout=7"_qs);
  EXPECT_EQ(login.loginTimeoutSeconds, 7);
  EXPECT_EQ(login.password, u"pw"_qs);
}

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
        Refusal{u"Provider=SQLNCLI10.1;Failover Partner=h2", u"Connection string key 'Failover Partner' is not supported"},
        Refusal{u"Provider=SQLNCLI10.1;Network Library=dbnmpntw",
                u"Connection string value 'dbnmpntw' of 'Network Library' is not supported; only dbmssocn (TCP/IP) is"},
        Refusal{u"Provider=SQLNCLI10.1;Packet Size=100", u"Connection string value of 'Packet Size' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Application Intent=sometimes",
                u"Connection string value of 'Application Intent' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;MultiSubnetFailover=2", u"Connection string value of 'MultiSubnetFailover' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Auto Translate=maybe", u"Connection string value of 'Auto Translate' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Encrypt=always", u"Connection string value of 'Encrypt' is not valid"},
        Refusal{u"Provider=SQLNCLI10.1;Encrypt=strict;TrustServerCertificate=true",
                u"Connection string value 'strict' of 'Encrypt' needs TDS 8.0, which the FreeTDS driver does not offer; "
                u"use Encrypt=yes"},
        Refusal{u"Provider=SQLNCLI10.1;Use Encryption for Data=True",
                u"Connection string asks for encryption with the server's certificate checked, which the FreeTDS driver "
                u"does only with a 'ca file' in freetds.conf: add Trust Server Certificate=True, or use Provider=MSDASQL "
                u"with a DSN whose freetds.conf server section names the CA file"},
        Refusal{u"Provider=SQLNCLI10.1;Trust Server Certificate=perhaps",
                u"Connection string value of 'Trust Server Certificate' is not valid"},
        Refusal{u"Provider=MSDASQL;UID=u;PWD=hunter2",
                u"Connection string for Provider=MSDASQL names no ODBC data source: give DSN=name or Driver={name}"},
        Refusal{u"Provider=MSDASQL;DSN=d;SaveFile=/tmp/x.dsn;PWD=hunter2",
                u"Connection string key 'SaveFile' is not supported: it would write the connection string, password "
                u"included, to a file"},
        Refusal{u"Provider=MSDASQL;DSN=d;PWD=\"hunter2};DRIVER={Other\"",
                u"Connection string value of 'PWD' cannot contain '};'"},
        Refusal{u"Provider=MSDASQL;DSN=d;Bad{Key=1", u"Connection string key 'Bad{Key' is not a valid ODBC keyword"},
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
