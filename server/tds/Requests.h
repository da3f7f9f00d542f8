// Decoders for the requests that follow a login: SQL batches and RPC calls
// with their typed parameters.
//
// Pure functions over the reassembled message payload; they reject malformed
// input with an error and never read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/common/Values.h"
#include "server/tds/ByteReader.h"
#include "server/tds/Protocol.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

struct SqlBatchRequest {
  std::u16string text;
};

std::optional<SqlBatchRequest> DecodeSqlBatch(std::span<const uint8_t> payload, TdsVersion version,
                                              std::string* error);

struct RpcParameter {
  std::u16string name;  // as sent, with its '@'; empty when positional
  bool output = false;
  server::TypeDecl type;
  server::Value value;
  // The wire type id when it is one the engine has no type for (FLOAT,
  // DECIMAL, MONEY, GUID, binary, TIME, DATETIMEOFFSET); 0 otherwise.
  uint8_t unsupportedType = 0;
  // A value that is framed well but is no value of its type: its wire type
  // and, for a value out of its type's range (rather than a length the type
  // cannot have), the type's name. The call is refused, the session goes on.
  struct Invalid {
    uint8_t wireType = 0;
    std::u16string typeName;
  };
  std::optional<Invalid> invalid;
};

struct RpcCall {
  std::u16string procedureName;  // empty when called by id
  uint16_t procedureId = 0;      // 0 when called by name
  std::vector<RpcParameter> parameters;
};

// One TYPE_INFO as read: the framing of its type id and what it declares.
struct FramingRow;
struct ReceivedType {
  const FramingRow* framing = nullptr;
  uint32_t declaredLength = 0;
  uint8_t precision = 0;
  uint8_t scale = 0;
  bool unbounded = false;  // MAX (PLP), TEXT, NTEXT, IMAGE
  DataType TypeId() const;
  // TEXT, NTEXT and IMAGE, whose values a bulk load's ROW cannot carry.
  bool LongText() const;
};

// Reads a type id and its TYPE_INFO; throws DecodeError for an id TDS has not.
ReceivedType ReadTypeInfo(ByteReader& typeInfo);

// Reads a value of that type into p. An RPC parameter has its TYPE_INFO and
// value in one stream; a bulk load gives each column's TYPE_INFO once, in
// COLMETADATA, and its values in every ROW. Throws DecodeError for bytes that
// are not a value at all; a well framed value its type cannot hold marks p
// invalid instead, and one of a type the engine has not marks it unsupported.
void ReadValue(const ReceivedType& type, ByteReader& value, RpcParameter& p);

// One or more calls (a client may batch RPCs, separated by BatchFlag).
std::optional<std::vector<RpcCall>> DecodeRpc(std::span<const uint8_t> payload, TdsVersion version,
                                              std::string* error);

// A transaction manager request (TDS 7.2 and later): clients such as
// python3-tds begin, commit and roll back transactions with these instead of
// T-SQL statements.
struct TransactionRequest {
  enum class Kind { Begin, Commit, Rollback, Other };
  Kind kind = Kind::Other;
  bool beginAnother = false;  // commit or roll back, then begin a new one
};

std::optional<TransactionRequest> DecodeTransactionRequest(std::span<const uint8_t> payload, TdsVersion version,
                                                           std::string* error);

}  // namespace quillmoor::tds
