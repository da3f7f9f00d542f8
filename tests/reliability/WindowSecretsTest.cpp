// A password typed into the connection string never shows in the error box,
// whatever goes wrong with the connection or the statements after it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "tests/reliability/FakePeer.h"
#include "tests/reliability/WindowDriver.h"
#include "tests/support/TestServer.h"

namespace quillmoor::reliability {
namespace {

const QString kPassword = u"Zq7-secret-Pw"_qs;

TEST(WindowSecrets, PasswordShowsInNoErrorText) {
  test::TestServer server;
  ClosedPort nothing;
  WindowDriver window;
  TFormQuillmoor& f = window.Form();
  const QString real = u"Provider=SQLNCLI10.1;User ID=quillmoor;Data Source="_qs +
                       QString::fromStdString(server.Host()) + u',' + QString::number(server.Port());
  // Each fails before a connection is made, so the next one is read afresh.
  const QString failing[] = {
      u"Provider=SQLNCLI10.1;User ID=quillmoor;Password="_qs + kPassword + u";Data Source=127.0.0.1,"_qs +
          QString::number(nothing.Port()),
      real + u";Initial Catalog=NoSuchDatabase;Password="_qs + kPassword,
      real + u";Password="_qs + kPassword + u";Bogus Key=1"_qs,
      real + u";Password=\""_qs + kPassword,
      real + u";Password="_qs + kPassword + u";Initial Catalog={unclosed"_qs,
  };
  for (const QString& connectionString : failing) {
    f.Edit1->setText(connectionString);
    window.Click(f.ButtonCreateDatabase);
    const std::string reports = window.TakeReportText();
    EXPECT_FALSE(reports.empty()) << connectionString.toStdString();
    EXPECT_EQ(reports.find(kPassword.toStdString()), std::string::npos) << reports;
  }
  // Connected with the password, then a statement the server refuses.
  f.Edit1->setText(real + u";Initial Catalog=master;Password="_qs + kPassword);
  window.Click(f.ButtonCreateDatabase);
  EXPECT_EQ(window.TakeReportText(), "");
  f.Edit1ColumnName->setText(u""_qs);
  window.Click(f.ButtonCreateTable);
  const std::string refusal = window.TakeReportText();
  EXPECT_FALSE(refusal.empty());
  EXPECT_EQ(refusal.find(kPassword.toStdString()), std::string::npos) << refusal;
}

}  // namespace
}  // namespace quillmoor::reliability
