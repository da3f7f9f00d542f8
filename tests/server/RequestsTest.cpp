#include <gtest/gtest.h>

#include "server/tds/ProcedureCalls.h"
#include "server/tds/Requests.h"
#include "server/tds/Temporal.h"
#include "tests/server/TdsBuilders.h"

using namespace quillmoor::tds;
using quillmoor::server::SqlType;
using quillmoor::server::Timestamp;
using quillmoor::test::AllHeaders;

namespace {

constexpr uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

void NVarChar(ByteWriter& w, std::u16string_view name, std::u16string_view value, uint16_t maxBytes = 8000) {
  w.BVarChar(name);
  w.U8(0);
  w.U8(Code(DataType::NVARCHARTYPE));
  w.U16(maxBytes);
  w.Raw(kCollation, 5);
  w.U16(static_cast<uint16_t>(value.size() * 2));
  w.Utf16(value);
}

// The start of an sp_executesql call by procedure id, as the clients send it:
// the statement and its declarations; the declared parameters follow.
void BeginExecuteSql(ByteWriter& w, std::u16string_view statement, std::u16string_view declarations) {
  AllHeaders(w);
  w.U16(ProcIDSwitch);  // a procedure by id
  w.U16(Code(ProcId::Sp_ExecuteSql));
  w.U16(0);  // option flags
  NVarChar(w, u"", statement);
  NVarChar(w, u"", declarations);
}

// An sp_executesql call by id with one parameter of every kind the clients send.
std::vector<uint8_t> ExecuteSqlCall() {
  ByteWriter w;
  BeginExecuteSql(w, u"INSERT INTO t VALUES (@P1, @P2, @P3, @P4, @P5, @P6, @P7)",
                  u"@P1 nvarchar(max),@P2 int,@P3 bit,@P4 datetime,@P5 datetime2,@P6 varchar(10),@P7 int");
  // @P1: NVARCHAR(MAX) in two PLP chunks, with an unpaired surrogate.
  w.BVarChar(u"@P1");
  w.U8(0);
  w.U8(Code(DataType::NVARCHARTYPE));
  w.U16(USHORTMAXLEN);
  w.Raw(kCollation, 5);
  const std::u16string text = u"Приве\xD800т";
  w.U64(text.size() * 2);
  w.U32(4);
  w.Utf16(text.substr(0, 2));
  w.U32(static_cast<uint32_t>((text.size() - 2) * 2));
  w.Utf16(text.substr(2));
  w.U32(0);
  // @P2: INTN(4) = -5
  w.BVarChar(u"@P2");
  w.U8(0);
  w.U8(Code(DataType::INTNTYPE));
  w.U8(4);
  w.U8(4);
  w.U32(static_cast<uint32_t>(-5));
  // @P3: BITN = 1
  w.BVarChar(u"");
  w.U8(0);
  w.U8(Code(DataType::BITNTYPE));
  w.U8(1);
  w.U8(1);
  w.U8(1);
  // @P4: DATETIMN(8) 1900-01-02 00:00:01
  w.BVarChar(u"@P4");
  w.U8(0);
  w.U8(Code(DataType::DATETIMNTYPE));
  w.U8(8);
  w.U8(8);
  w.U32(1);
  w.U32(300);
  // @P5: DATETIME2(7) 0001-01-03 00:00:00.0000001
  w.BVarChar(u"@P5");
  w.U8(0);
  w.U8(Code(DataType::DATETIME2NTYPE));
  w.U8(7);
  w.U8(8);
  w.UnsignedLE(1, 5);
  w.UnsignedLE(2, 3);
  // @P6: VARCHAR(10) in code page 1252: "é€"
  w.BVarChar(u"@P6");
  w.U8(0);
  w.U8(Code(DataType::BIGVARCHARTYPE));
  w.U16(10);
  w.Raw(kCollation, 5);
  w.U16(2);
  w.U8(0xE9);
  w.U8(0x80);
  // @P7: INTN NULL
  w.BVarChar(u"@P7");
  w.U8(0);
  w.U8(Code(DataType::INTNTYPE));
  w.U8(4);
  w.U8(0);
  return w.Bytes();
}

}  // namespace

TEST(SqlBatch, SkipsAllHeadersFrom72On) {
  ByteWriter with;
  AllHeaders(with);
  with.Utf16(u"SELECT 1");
  std::string error;
  auto batch = DecodeSqlBatch(with.Bytes(), TdsVersion::V7_4, &error);
  ASSERT_TRUE(batch) << error;
  EXPECT_EQ(batch->text, u"SELECT 1");

  ByteWriter without;
  without.Utf16(u"SELECT 2");
  batch = DecodeSqlBatch(without.Bytes(), TdsVersion::V7_1, &error);
  ASSERT_TRUE(batch) << error;
  EXPECT_EQ(batch->text, u"SELECT 2");

  // The same bytes at 7.2 read "SE" as an ALL_HEADERS length that does not fit.
  EXPECT_FALSE(DecodeSqlBatch(without.Bytes(), TdsVersion::V7_2, &error));
}

TEST(Rpc, DecodesEveryParameterTypeTheClientsSend) {
  std::string error;
  const auto calls = DecodeRpc(ExecuteSqlCall(), TdsVersion::V7_4, &error);
  ASSERT_TRUE(calls) << error;
  ASSERT_EQ(calls->size(), 1u);
  const RpcCall& call = calls->front();
  EXPECT_EQ(call.procedureId, 10);
  EXPECT_EQ(ProcedureName(call), u"sp_executesql");
  ASSERT_EQ(call.parameters.size(), 9u);
  const auto& p = call.parameters;
  EXPECT_EQ(std::get<std::u16string>(p[2].value), u"Приве\xD800т");
  EXPECT_EQ(p[2].type.type, SqlType::NVarChar);
  EXPECT_EQ(p[2].type.length, -1);
  EXPECT_EQ(std::get<int64_t>(p[3].value), -5);
  EXPECT_EQ(p[3].type.type, SqlType::Int);
  EXPECT_EQ(std::get<int64_t>(p[4].value), 1);
  EXPECT_EQ(p[4].type.type, SqlType::Bit);
  const auto dt = std::get<Timestamp>(p[5].value);
  EXPECT_EQ(dt.days, 693596);
  EXPECT_EQ(dt.ticks, 10000000);
  const auto dt2 = std::get<Timestamp>(p[6].value);
  EXPECT_EQ(dt2.days, 2);
  EXPECT_EQ(dt2.ticks, 1);
  EXPECT_EQ(p[6].type.scale, 7);
  EXPECT_EQ(std::get<std::string>(p[7].value), "\xE9\x80");  // code page 1252, as sent
  EXPECT_EQ(p[7].type.type, SqlType::VarChar);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p[8].value));
}

TEST(Rpc, AnyTruncationIsAnErrorNotACrash) {
  const auto good = ExecuteSqlCall();
  std::string error;
  // A cut inside the calls must fail; cuts at a parameter boundary may decode.
  size_t failures = 0;
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    failures += !DecodeRpc(prefix, TdsVersion::V7_4, &error);
  }
  EXPECT_GE(failures, good.size() - 9);
}

TEST(Rpc, FlagsTypesTheEngineLacksAndRejectsUnknownOnes) {
  ByteWriter w;
  AllHeaders(w);
  w.UsVarChar(u"sp_executesql");
  w.U16(0);
  NVarChar(w, u"@stmt", u"SELECT @f");
  w.BVarChar(u"@f");
  w.U8(0);
  w.U8(0x2B);  // DATETIMEOFFSETN(7): time, date and offset
  w.U8(7);
  w.U8(10);
  for (int i = 0; i < 10; ++i) w.U8(0);
  std::string error;
  auto calls = DecodeRpc(w.Bytes(), TdsVersion::V7_4, &error);
  ASSERT_TRUE(calls) << error;
  EXPECT_EQ(calls->front().procedureName, u"sp_executesql");
  EXPECT_EQ(calls->front().parameters[1].unsupportedType, 0x2B);

  w.BVarChar(u"@x");
  w.U8(0);
  w.U8(0x99);  // no such type
  EXPECT_FALSE(DecodeRpc(w.Bytes(), TdsVersion::V7_4, &error));
  EXPECT_NE(error.find("0x99"), std::string::npos);
}

// A value that its type cannot hold (a DATETIME before 1753, a time of 24:00,
// a length the type cannot have) is well framed: the call decodes with that
// parameter marked, named by its type for a value out of range, and the
// parameter after it still decodes.
TEST(Rpc, MarksValuesTheirTypeCannotHoldAndReadsOn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> typeAndValue;
    const char16_t* typeName;  // nullptr: valid; u"": a bad length
  };
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  auto dateTimeN = [&](uint32_t days, uint32_t ticks300) {
    std::vector<uint8_t> bytes = {0x6F, 8, 8};
    for (uint32_t v : {days, ticks300})
      for (uint8_t b : le32(v)) bytes.push_back(b);
    return bytes;
  };
  const Case cases[] = {
      {"1753-01-01", dateTimeN(static_cast<uint32_t>(-53690), 0), nullptr},
      {"9999-12-31 23:59:59.997", dateTimeN(2958463, 300u * 86400 - 1), nullptr},
      {"1752-12-31", dateTimeN(static_cast<uint32_t>(-53691), 0), u"datetime"},
      {"10000-01-01", dateTimeN(2958464, 0), u"datetime"},
      {"a huge day", dateTimeN(0x7FFFFFFF, 0), u"datetime"},
      {"24:00", dateTimeN(0, 300u * 86400), u"datetime"},
      {"fixed DATETIME at 24:00", {0x3D, 0, 0, 0, 0, 0x00, 0x8C, 0x3C, 0x02}, u"datetime"},
      {"SMALLDATETIME 24:00", {0x3A, 0, 0, 0xA0, 0x05}, u"smalldatetime"},
      {"DATE 9999-12-31", {0x28, 3, 0xDA, 0xB9, 0x37}, nullptr},
      {"DATE beyond 9999", {0x28, 3, 0xFF, 0xFF, 0xFF}, u"date"},
      {"DATETIME2(0) at 24:00", {0x2A, 0, 6, 0x80, 0x51, 0x01, 0, 0, 0}, u"datetime2"},
      {"DATETIME2(0) beyond 9999", {0x2A, 0, 6, 0, 0, 0, 0xFF, 0xFF, 0xFF}, u"datetime2"},
      {"DATETIME2 of scale 9", {0x2A, 9, 6, 0, 0, 0, 0, 0, 0}, u""},
      {"DATETIME2(7) three bytes short", {0x2A, 7, 5, 0, 0, 0, 0, 0}, u""},
      {"DATE of two bytes", {0x28, 2, 0, 0}, u""},
      {"INTN of 3 bytes", {0x26, 3, 3, 1, 2, 3}, u""},
      {"INTN 4 with 2 bytes", {0x26, 4, 2, 1, 2}, u""},
      {"BITN of 2 bytes", {0x68, 2, 2, 1, 0}, u""},
      {"NVARCHAR of 3 bytes", {0xE7, 10, 0, 0x09, 0x04, 0xD0, 0x00, 0x34, 3, 0, 0x41, 0, 0x42}, u""},
      {"NVARCHAR longer than its maximum", {0xE7, 2, 0, 0x09, 0x04, 0xD0, 0x00, 0x34, 4, 0, 0x41, 0, 0x42, 0}, u""},
      {"NCHAR(MAX)", {0xEF, 0xFF, 0xFF, 0x09, 0x04, 0xD0, 0x00, 0x34, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x41, 0,
                      0, 0, 0, 0},
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter w;
    BeginExecuteSql(w, u"SELECT @v, @after", u"@v sql_variant, @after int");
    w.BVarChar(u"@v");
    w.U8(0);
    for (uint8_t b : c.typeAndValue) w.U8(b);
    w.BVarChar(u"@after");
    w.U8(0);
    for (uint8_t b : {0x26, 4, 4, 7, 0, 0, 0}) w.U8(b);
    std::string error;
    const auto calls = DecodeRpc(w.Bytes(), TdsVersion::V7_4, &error);
    ASSERT_TRUE(calls) << error;
    const auto& parameters = calls->front().parameters;
    ASSERT_EQ(parameters.size(), 4u);
    if (!c.typeName) {
      EXPECT_FALSE(parameters[2].invalid);
    } else {
      ASSERT_TRUE(parameters[2].invalid);
      EXPECT_EQ(parameters[2].invalid->typeName, c.typeName);
      EXPECT_EQ(parameters[2].invalid->wireType, c.typeAndValue[0]);
    }
    EXPECT_EQ(std::get<int64_t>(parameters[3].value), 7);
  }
}

TEST(TransactionRequest, ReadsBeginCommitAndRollback) {
  std::string error;
  auto request = [&](std::initializer_list<uint8_t> body) {
    ByteWriter w;
    AllHeaders(w);
    for (uint8_t b : body) w.U8(b);
    return DecodeTransactionRequest(w.Bytes(), TdsVersion::V7_4, &error);
  };
  const auto begin = request({5, 0, 0, 0});
  ASSERT_TRUE(begin) << error;
  EXPECT_EQ(begin->kind, TransactionRequest::Kind::Begin);
  const auto commit = request({7, 0, 0, 1, 0, 0});
  ASSERT_TRUE(commit) << error;
  EXPECT_EQ(commit->kind, TransactionRequest::Kind::Commit);
  EXPECT_TRUE(commit->beginAnother);
  const auto rollback = request({8, 0, 0, 0});
  ASSERT_TRUE(rollback) << error;
  EXPECT_EQ(rollback->kind, TransactionRequest::Kind::Rollback);
  EXPECT_FALSE(rollback->beginAnother);
  const auto other = request({9, 0, 0});
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->kind, TransactionRequest::Kind::Other);
  EXPECT_FALSE(request({7, 0, 0, 1}));  // promises a new transaction, then ends
}
