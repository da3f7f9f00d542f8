// How each SQL type travels over TDS, one row a type (the table is in
// WireTypes.cpp): the column encoding it gets at each TDS version (type id,
// TYPE_INFO writer, value writer) and how a value a client sends as one of
// its type ids becomes an engine value.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "server/common/Values.h"
#include "server/tds/Protocol.h"
#include "server/tds/TdsProtocol.h"
#include "server/tds/WireEncoders.h"

namespace quillmoor::tds {

// A value a client sent (an RPC parameter or a bulk-load cell) once its
// framing is read: its type id, what its TYPE_INFO declared and its bytes.
struct ReceivedValue {
  DataType typeId{};
  // The declared length: a byte-length type's size, a text's maximum in
  // bytes; 0 for fixed-length types.
  uint32_t declaredLength = 0;
  uint8_t precision = 0;  // DECIMAL and NUMERIC
  uint8_t scale = 0;
  bool unbounded = false;  // MAX (PLP), TEXT or NTEXT: no declared maximum
  bool null = false;
  std::span<const uint8_t> bytes;
};

// Thrown by a decoder when the bytes are framed well but are no value of
// their type: typeName names the type whose range the value leaves, empty
// for a length or scale the type cannot have.
struct InvalidValue {
  std::u16string typeName;
};

// One type id a client sends a type's values as; declaredLength 0 for any.
struct ReceivedAs {
  DataType typeId{};
  uint32_t declaredLength = 0;
};

struct WireTypeRow {
  server::SqlType type;
  // The encoding of a column of this declared type at a version.
  ColumnEncoding (*encodingAt)(const server::TypeDecl& type, TdsVersion version);
  // The type ids this row decodes (unused entries are left empty, id 0).
  std::array<ReceivedAs, 8> receivedAs;
  // Sets the parameter's declared type and value from what was received;
  // throws InvalidValue for a value its type cannot hold.
  void (*decode)(const ReceivedValue& received, server::TypeDecl& type, server::Value& value);
};

// The row of an engine type.
const WireTypeRow& WireTypeOf(server::SqlType type);
// The row that decodes a received type id with its declared length; null
// when the engine has no type for it.
const WireTypeRow* WireTypeReceiving(DataType typeId, uint32_t declaredLength);

// The encoding a declared type gets at a version.
inline ColumnEncoding EncodingFor(const server::TypeDecl& type, TdsVersion version) {
  return WireTypeOf(type.type).encodingAt(type, version);
}

}  // namespace quillmoor::tds
