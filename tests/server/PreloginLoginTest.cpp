#include <gtest/gtest.h>

#include "server/tds/Login7.h"
#include "server/tds/Prelogin.h"
#include "server/tds/Protocol.h"
#include "tests/server/TdsBuilders.h"

using namespace quillmoor::tds;

namespace {

// A PRELOGIN as FreeTDS sends it: version, encryption, instance, thread id, MARS.
std::vector<uint8_t> ClientPrelogin(uint8_t encryption) {
  return {0x00, 0x00, 0x1A, 0x00, 0x06, 0x01, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x21, 0x00,
          0x01, 0x03, 0x00, 0x22, 0x00, 0x04, 0x04, 0x00, 0x26, 0x00, 0x01, 0xFF, 0x0C, 0x00,
          0x00, 0x00, 0x00, 0x00, encryption, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace

// The client's ENCRYPTION byte and the server's answer on the wire: OFF gets
// OFF (login only), ON and REQ get ON, NOT_SUP gets NOT_SUP.
TEST(Prelogin, AnswersEachEncryptionWishAsSqlServerDoes) {
  std::string error;
  for (auto [wish, answer] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 1}}) {
    const auto request = DecodePrelogin(ClientPrelogin(static_cast<uint8_t>(wish)), &error);
    ASSERT_TRUE(request) << error;
    const auto response = DecodePrelogin(EncodePreloginResponse(AnswerEncryption(request->encryption)), &error);
    ASSERT_TRUE(response) << error;
    EXPECT_EQ(static_cast<int>(response->encryption), answer) << wish;
  }
}

TEST(Prelogin, RejectsOptionsOutsideTheMessage) {
  std::string error;
  auto pastEnd = ClientPrelogin(0);
  pastEnd[4] = 0x60;  // the version's length now runs past the end
  auto noTerminator = ClientPrelogin(0);
  noTerminator.resize(25);
  auto badEncryption = ClientPrelogin(9);
  for (const auto& bytes : {pastEnd, noTerminator, badEncryption, std::vector<uint8_t>{}}) {
    EXPECT_FALSE(DecodePrelogin(bytes, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(Prelogin, AnswerCarriesTheVersionAndNoMars) {
  std::string error;
  const auto answer = DecodePrelogin(EncodePreloginResponse(Encryption::ENCRYPT_ON), &error);
  ASSERT_TRUE(answer) << error;
  EXPECT_TRUE(answer->hasVersion);
  EXPECT_FALSE(answer->mars);
}

TEST(Login7, ReadsNamesDatabaseAndPacketSizeButNotThePassword) {
  const auto payload = quillmoor::test::Login7Payload(0x74000004, u"alice", u"s3cret", u"MyDatabase", 8192);
  std::string error;
  const auto login = DecodeLogin7(payload, &error);
  ASSERT_TRUE(login) << error;
  EXPECT_EQ(login->tdsVersion, 0x74000004u);
  EXPECT_EQ(login->packetSize, 8192u);
  EXPECT_EQ(login->userName, u"alice");
  EXPECT_EQ(login->database, u"MyDatabase");
  EXPECT_EQ(login->appName, u"tests");
  for (const auto* field : {&login->hostName, &login->userName, &login->appName, &login->serverName,
                            &login->libraryName, &login->language, &login->database})
    EXPECT_EQ(field->find(u"s3cret"), std::u16string::npos);
}

TEST(Login7, RejectsLengthsAndOffsetsOutsideTheRecord) {
  const auto good = quillmoor::test::Login7Payload(0x74000004, u"alice", u"", u"master");
  auto longer = good;
  longer[0] = static_cast<uint8_t>(good.size() + 1);
  auto outside = good;
  outside[36 + 4 * 8 + 2] = 0xFF;  // the database name's length
  auto shortRecord = good;
  shortRecord.resize(60);
  std::string error;
  for (const auto& bytes : {longer, outside, shortRecord}) EXPECT_FALSE(DecodeLogin7(bytes, &error));
  // Any cut of a good record fails cleanly, never reading past the cut.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_FALSE(DecodeLogin7(prefix, &error)) << cut;
  }
}

TEST(Protocol, NegotiatesTheVersionsFrom71To74) {
  const std::pair<uint32_t, std::optional<TdsVersion>> cases[] = {
      {0x70000000, std::nullopt},          {0x08000000, std::nullopt},       {0x71000001, TdsVersion::V7_1},
      {0x07010000, TdsVersion::V7_1},      {0x72090002, TdsVersion::V7_2},   {0x730A0003, TdsVersion::V7_3A},
      {0x730B0003, TdsVersion::V7_3B},     {0x74000004, TdsVersion::V7_4},   {0x75000000, TdsVersion::V7_4},
  };
  for (auto [requested, expected] : cases) EXPECT_EQ(NegotiateVersion(requested), expected) << std::hex << requested;
}
