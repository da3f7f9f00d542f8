// Encodes the server's response tokens for one negotiated TDS version.
//
// Tokens are appended to an in-memory buffer that the connection drains into
// packets; the writer itself does no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/common/Message.h"
#include "server/common/Values.h"
#include "server/tds/ByteWriter.h"
#include "server/tds/Protocol.h"
#include "server/tds/TdsProtocol.h"
#include "server/tds/WireTypes.h"

namespace quillmoor::tds {

class TokenWriter {
 public:
  TokenWriter(TdsVersion version, std::u16string serverName)
      : version_(version), serverName_(std::move(serverName)) {}

  ByteWriter& Out() { return out_; }

  void LoginAck();
  void EnvChangeDatabase(std::u16string_view newName, std::u16string_view oldName);
  void EnvChangeLanguage(std::u16string_view newName, std::u16string_view oldName);
  void EnvChangePacketSize(uint32_t newSize, uint32_t oldSize);
  void EnvChangeCollation();
  // BeginTransaction, CommitTransaction or RollbackTransaction; a descriptor
  // of 0 is sent as an empty value.
  void EnvChangeTransaction(EnvChangeType type, uint64_t newDescriptor, uint64_t oldDescriptor);
  void Message(const server::Message& message, bool isError);
  void Done(TokenType type, uint16_t status, uint16_t currentCommand, uint64_t rowCount);
  void ReturnStatus(int32_t status);
  // An output parameter of a procedure call (the handle of sp_prepare).
  void ReturnValue(uint16_t ordinal, std::u16string_view name, const server::TypeDecl& type,
                   const server::Value& value);

  // COLMETADATA; returns each column's encoding, chosen once for the whole
  // result from its type's row in the wire type table.
  std::vector<ColumnEncoding> ColMetadata(const std::vector<server::ColumnInfo>& columns, bool browse);
  // TABNAME and COLINFO: the base table of each column and its key columns,
  // for clients that asked for browse information.
  void BrowseInfo(const std::vector<server::ColumnInfo>& columns);
  // ROW, or NBCROW when a value is NULL and the version has it: each value
  // through its column's encoder.
  void Row(const std::vector<ColumnEncoding>& encodings, const std::vector<server::Value>& values);

 private:
  void WriteUserType();
  void EnvChangeText(EnvChangeType type, std::u16string_view newValue, std::u16string_view oldValue);

  TdsVersion version_;
  std::u16string serverName_;
  ByteWriter out_;
};

}  // namespace quillmoor::tds
