// Every number of the TDS protocol this server reads or writes, named as
// MS-TDS names them: packet types and status bits, PRELOGIN options, LOGIN7
// flags, TDS versions, token ids, DONE and ENVCHANGE codes, data type ids, RPC
// procedure ids and flags, COLMETADATA and COLINFO flags, collation flags.
//
// Only numbers live here: no behaviour, no engine types, so that decoders,
// encoders, tests and fuzz targets all spell a wire value one way. Sets of
// ids are scoped enums (Code() gives their byte); sets of bits are constants
// in a namespace named after the field that carries them, so they combine
// with | as the fields do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quillmoor::tds {

// The byte (or word) an id enum stands for, as it goes on the wire.
template <typename Enum>
  requires std::is_enum_v<Enum>
constexpr std::underlying_type_t<Enum> Code(Enum value) {
  return static_cast<std::underlying_type_t<Enum>>(value);
}

// ---------------------------------------------------------------------------
// Packets

// The packet header's Type.
enum class PacketType : uint8_t {
  SqlBatch = 1,
  PreTds7Login = 2,
  Rpc = 3,
  TabularResult = 4,
  Attention = 6,
  BulkLoad = 7,
  FederatedAuthToken = 8,
  TransactionManager = 14,
  Login7 = 16,
  Sspi = 17,
  Prelogin = 18,
};

// The packet header's Status bits.
namespace PacketStatus {
inline constexpr uint8_t Normal = 0x00;
inline constexpr uint8_t EOM = 0x01;  // the last packet of its message
inline constexpr uint8_t IGNORE = 0x02;  // the client abandons the message
inline constexpr uint8_t RESETCONNECTION = 0x08;
inline constexpr uint8_t RESETCONNECTIONSKIPTRAN = 0x10;
}  // namespace PacketStatus

inline constexpr size_t kPacketHeaderSize = 8;
// The range of packet sizes a login may negotiate (a packet's length is a
// 16-bit field), and what a login that names none gets.
inline constexpr size_t kMinPacketSize = 512;
inline constexpr size_t kMaxPacketSize = 32767;
inline constexpr size_t kDefaultPacketSize = 4096;

// ---------------------------------------------------------------------------
// PRELOGIN

// PL_OPTION_TOKEN.
enum class PreloginOption : uint8_t {
  VERSION = 0x00,
  ENCRYPTION = 0x01,
  INSTOPT = 0x02,
  THREADID = 0x03,
  MARS = 0x04,
  TRACEID = 0x05,
  FEDAUTHREQUIRED = 0x06,
  NONCEOPT = 0x07,
  TERMINATOR = 0xFF,
};

// The ENCRYPTION option, the client's wish and the server's answer:
// ENCRYPT_OFF (only the login travels encrypted), ENCRYPT_ON, ENCRYPT_NOT_SUP
// and ENCRYPT_REQ; ENCRYPT_CLIENT_CERT is a bit added to one of them.
enum class Encryption : uint8_t {
  ENCRYPT_OFF = 0x00,
  ENCRYPT_ON = 0x01,
  ENCRYPT_NOT_SUP = 0x02,
  ENCRYPT_REQ = 0x03,
  ENCRYPT_CLIENT_CERT = 0x80,
};

// ---------------------------------------------------------------------------
// LOGIN7 and LOGINACK

// TDSVersion. The versions this server answers with in LOGINACK (the 7.x
// that a login negotiates) are TdsVersion; the others are what clients may
// ask for.
enum class TdsVersion : uint32_t {
  V7_1 = 0x71000001,  // 7.1 revision 1
  V7_2 = 0x72090002,
  V7_3A = 0x730A0003,
  V7_3B = 0x730B0003,
  V7_4 = 0x74000004,
};
inline constexpr uint32_t kTds70 = 0x70000000;
inline constexpr uint32_t kTds71 = 0x71000000;
// 7.1 as SQL Server 2000's first clients sent it, the bytes the other way round.
inline constexpr uint32_t kTds71ByteSwapped = 0x07010000;
// TDS 8, which starts with TLS before any packet.
inline constexpr uint32_t kTds80 = 0x08000000;

namespace OptionFlags1 {
inline constexpr uint8_t fByteOrder = 0x01;  // 0: x86, 1: 68000
inline constexpr uint8_t fChar = 0x02;       // 0: ASCII, 1: EBCDIC
inline constexpr uint8_t fFloat = 0x0C;      // 0: IEEE 754, 1: VAX, 2: ND5000
inline constexpr uint8_t fDumpLoad = 0x10;
inline constexpr uint8_t fUseDB = 0x20;     // warn when the database changes
inline constexpr uint8_t fDatabase = 0x40;  // fail the login when its database cannot be used
inline constexpr uint8_t fSetLang = 0x80;   // warn when the language changes
}  // namespace OptionFlags1

namespace OptionFlags2 {
inline constexpr uint8_t fLanguage = 0x01;  // fail the login when its language cannot be set
inline constexpr uint8_t fODBC = 0x02;      // the ODBC driver's session defaults
inline constexpr uint8_t fTranBoundary = 0x04;
inline constexpr uint8_t fCacheConnect = 0x08;
inline constexpr uint8_t fUserType = 0x70;  // 0: normal, 1: server, 2: remote user, 3: replication
inline constexpr uint8_t fIntSecurity = 0x80;  // integrated (SSPI) login
}  // namespace OptionFlags2

namespace TypeFlags {
inline constexpr uint8_t fSQLType = 0x0F;  // SQL_DFLT or SQL_TSQL
inline constexpr uint8_t fOLEDB = 0x10;
inline constexpr uint8_t fReadOnlyIntent = 0x20;
}  // namespace TypeFlags

namespace OptionFlags3 {
inline constexpr uint8_t fChangePassword = 0x01;
inline constexpr uint8_t fSendYukonBinaryXML = 0x02;
inline constexpr uint8_t fUserInstance = 0x04;
inline constexpr uint8_t fUnknownCollationHandling = 0x08;
inline constexpr uint8_t fExtension = 0x10;  // FeatureExt follows the login record
}  // namespace OptionFlags3

// The SQL dialect of TypeFlags' fSQLType and of LOGINACK's Interface.
enum class SqlInterface : uint8_t { SQL_DFLT = 0, SQL_TSQL = 1 };

// FeatureExt's FeatureId, in LOGIN7 and FEATUREEXTACK.
enum class FeatureId : uint8_t {
  SESSIONRECOVERY = 0x01,
  FEDAUTH = 0x02,
  COLUMNENCRYPTION = 0x04,
  GLOBALTRANSACTIONS = 0x05,
  AZURESQLSUPPORT = 0x08,
  DATACLASSIFICATION = 0x09,
  UTF8_SUPPORT = 0x0A,
  AZURESQLDNSCACHING = 0x0B,
  TERMINATOR = 0xFF,
};

// ---------------------------------------------------------------------------
// Requests

// ALL_HEADERS' HeaderType.
enum class HeaderType : uint16_t {
  QueryNotifications = 0x0001,
  TransactionDescriptor = 0x0002,
  TraceActivity = 0x0003,
};

// RPCRequest's ProcID: the system procedures a call may name by number.
enum class ProcId : uint16_t {
  Sp_Cursor = 1,
  Sp_CursorOpen = 2,
  Sp_CursorPrepare = 3,
  Sp_CursorExecute = 4,
  Sp_CursorPrepExec = 5,
  Sp_CursorUnprepare = 6,
  Sp_CursorFetch = 7,
  Sp_CursorOption = 8,
  Sp_CursorClose = 9,
  Sp_ExecuteSql = 10,
  Sp_Prepare = 11,
  Sp_Execute = 12,
  Sp_PrepExec = 13,
  Sp_PrepExecRpc = 14,
  Sp_Unprepare = 15,
};

// NameLenProcID: this length says a ProcID follows instead of a name.
inline constexpr uint16_t ProcIDSwitch = 0xFFFF;

namespace RpcOptionFlags {
inline constexpr uint16_t fWithRecomp = 0x0001;
inline constexpr uint16_t fNoMetaData = 0x0002;
inline constexpr uint16_t fReuseMetaData = 0x0004;
}  // namespace RpcOptionFlags

// A parameter's StatusFlags.
namespace RpcStatusFlags {
inline constexpr uint8_t fByRefValue = 0x01;  // an output parameter
inline constexpr uint8_t fDefaultValue = 0x02;
inline constexpr uint8_t fEncrypted = 0x08;
}  // namespace RpcStatusFlags

// What separates the calls of one RPC request: BatchFlag (0xFF from TDS 7.2
// on, 0x80 before), or NoExecFlag.
namespace RpcBatchSeparator {
inline constexpr uint8_t BatchFlag = 0xFF;
inline constexpr uint8_t BatchFlagBefore72 = 0x80;
inline constexpr uint8_t NoExecFlag = 0xFE;
}  // namespace RpcBatchSeparator

// A transaction manager request's RequestType.
enum class TransactionRequestType : uint16_t {
  TM_GET_DTC_ADDRESS = 0,
  TM_PROPAGATE_XACT = 1,
  TM_BEGIN_XACT = 5,
  TM_PROMOTE_XACT = 6,
  TM_COMMIT_XACT = 7,
  TM_ROLLBACK_XACT = 8,
  TM_SAVE_XACT = 9,
};
// TM_COMMIT_XACT and TM_ROLLBACK_XACT: begin a new transaction afterwards.
inline constexpr uint8_t fBeginXact = 0x01;

// ---------------------------------------------------------------------------
// Response tokens

enum class TokenType : uint8_t {
  TVP_ROW = 0x01,
  OFFSET = 0x78,
  RETURNSTATUS = 0x79,
  COLMETADATA = 0x81,
  ALTMETADATA = 0x88,
  DATACLASSIFICATION = 0xA3,
  TABNAME = 0xA4,
  COLINFO = 0xA5,
  ORDER = 0xA9,
  ERROR = 0xAA,
  INFO = 0xAB,
  RETURNVALUE = 0xAC,
  LOGINACK = 0xAD,
  FEATUREEXTACK = 0xAE,
  ROW = 0xD1,
  NBCROW = 0xD2,
  ALTROW = 0xD3,
  ENVCHANGE = 0xE3,
  SESSIONSTATE = 0xE4,
  SSPI = 0xED,
  FEDAUTHINFO = 0xEE,
  DONE = 0xFD,
  DONEPROC = 0xFE,
  DONEINPROC = 0xFF,
};

// The Status of DONE, DONEPROC and DONEINPROC.
namespace DoneStatus {
inline constexpr uint16_t DONE_FINAL = 0x0000;
inline constexpr uint16_t DONE_MORE = 0x0001;   // more results follow in this response
inline constexpr uint16_t DONE_ERROR = 0x0002;  // the statement failed
inline constexpr uint16_t DONE_INXACT = 0x0004;
inline constexpr uint16_t DONE_COUNT = 0x0010;  // DoneRowCount holds a count
inline constexpr uint16_t DONE_ATTN = 0x0020;   // the acknowledgement of an attention
inline constexpr uint16_t DONE_SRVERROR = 0x0100;
}  // namespace DoneStatus

// DONE's CurCmd: the statement it ends, as SQL Server numbers statements;
// clients look only at SELECT.
namespace CurCmd {
inline constexpr uint16_t None = 0x00;
inline constexpr uint16_t Select = 0xC1;
}  // namespace CurCmd

// ENVCHANGE's Type.
enum class EnvChangeType : uint8_t {
  Database = 1,
  Language = 2,
  CharacterSet = 3,
  PacketSize = 4,
  UnicodeSortingLocalId = 5,
  UnicodeSortingComparisonFlags = 6,
  SqlCollation = 7,
  BeginTransaction = 8,
  CommitTransaction = 9,
  RollbackTransaction = 10,
  EnlistDtcTransaction = 11,
  DefectTransaction = 12,
  RealTimeLogShipping = 13,
  PromoteTransaction = 15,
  TransactionManagerAddress = 16,
  TransactionEnded = 17,
  ResetConnectionAck = 18,
  UserInstanceName = 19,
  Routing = 20,
};
// A transaction descriptor in ENVCHANGE and ALL_HEADERS: a ULONGLONG.
inline constexpr uint8_t kTransactionDescriptorLength = 8;

// RETURNVALUE's Status.
namespace ReturnValueStatus {
inline constexpr uint8_t OutputParameter = 0x01;
inline constexpr uint8_t UserDefinedFunction = 0x02;
}  // namespace ReturnValueStatus

// COLMETADATA's Flags of a column.
namespace ColumnFlags {
inline constexpr uint16_t fNullable = 0x0001;
inline constexpr uint16_t fCaseSen = 0x0002;
// usUpdateable, two bits: read-only (0), read/write or unknown.
inline constexpr uint16_t usUpdateableReadWrite = 0x0004;
inline constexpr uint16_t usUpdateableUnknown = 0x0008;
inline constexpr uint16_t fIdentity = 0x0010;
inline constexpr uint16_t fComputed = 0x0020;
inline constexpr uint16_t fFixedLenCLRType = 0x0100;
inline constexpr uint16_t fSparseColumnSet = 0x0400;
inline constexpr uint16_t fEncrypted = 0x0800;
inline constexpr uint16_t fHidden = 0x2000;
inline constexpr uint16_t fKey = 0x4000;
inline constexpr uint16_t fNullableUnknown = 0x8000;
}  // namespace ColumnFlags

// COLMETADATA's Count when a response carries no columns.
inline constexpr uint16_t NoMetaData = 0xFFFF;

// COLINFO's Status of a column.
namespace ColInfoStatus {
inline constexpr uint8_t EXPRESSION = 0x04;
inline constexpr uint8_t KEY = 0x08;
inline constexpr uint8_t HIDDEN = 0x10;
inline constexpr uint8_t DIFFERENT_NAME = 0x20;
}  // namespace ColInfoStatus

// ---------------------------------------------------------------------------
// Data types: the id that starts every TYPE_INFO.

enum class DataType : uint8_t {
  // Fixed-length types.
  NULLTYPE = 0x1F,
  INT1TYPE = 0x30,      // TINYINT
  BITTYPE = 0x32,       // BIT
  INT2TYPE = 0x34,      // SMALLINT
  INT4TYPE = 0x38,      // INT
  DATETIM4TYPE = 0x3A,  // SMALLDATETIME
  FLT4TYPE = 0x3B,      // REAL
  MONEYTYPE = 0x3C,     // MONEY
  DATETIMETYPE = 0x3D,  // DATETIME
  FLT8TYPE = 0x3E,      // FLOAT
  MONEY4TYPE = 0x7A,    // SMALLMONEY
  INT8TYPE = 0x7F,      // BIGINT
  DECIMALTYPE = 0x37,   // DECIMAL (legacy)
  NUMERICTYPE = 0x3F,   // NUMERIC (legacy)
  // Variable-length types with a one-byte length.
  GUIDTYPE = 0x24,      // UNIQUEIDENTIFIER
  INTNTYPE = 0x26,      // TINYINT, SMALLINT, INT or BIGINT, by its length
  BITNTYPE = 0x68,
  DECIMALNTYPE = 0x6A,
  NUMERICNTYPE = 0x6C,
  FLTNTYPE = 0x6D,      // REAL or FLOAT
  MONEYNTYPE = 0x6E,    // SMALLMONEY or MONEY
  DATETIMNTYPE = 0x6F,  // SMALLDATETIME or DATETIME
  DATENTYPE = 0x28,     // from TDS 7.3
  TIMENTYPE = 0x29,     // from TDS 7.3
  DATETIME2NTYPE = 0x2A,       // from TDS 7.3
  DATETIMEOFFSETNTYPE = 0x2B,  // from TDS 7.3
  CHARTYPE = 0x2F,       // legacy
  VARCHARTYPE = 0x27,    // legacy
  BINARYTYPE = 0x2D,     // legacy
  VARBINARYTYPE = 0x25,  // legacy
  // Variable-length types with a two-byte length (0xFFFF: MAX, as PLP).
  BIGVARBINARYTYPE = 0xA5,
  BIGVARCHARTYPE = 0xA7,
  BIGBINARYTYPE = 0xAD,
  BIGCHARTYPE = 0xAF,
  NVARCHARTYPE = 0xE7,
  NCHARTYPE = 0xEF,
  // Variable-length types with a four-byte length, or PLP.
  XMLTYPE = 0xF1,  // from TDS 7.2
  UDTTYPE = 0xF0,  // from TDS 7.2
  TEXTTYPE = 0x23,
  IMAGETYPE = 0x22,
  NTEXTTYPE = 0x63,
  SSVARIANTTYPE = 0x62,  // from TDS 7.2
  TVPTYPE = 0xF3,        // a table-valued parameter, from TDS 7.3
};

// Lengths with a meaning of their own.
inline constexpr uint16_t USHORTMAXLEN = 0xFFFF;  // a MAX type's TYPE_INFO length: the value is PLP
inline constexpr uint16_t CHARBIN_NULL = 0xFFFF;  // NULL of a type with a two-byte length
inline constexpr uint32_t LONGLEN_NULL = 0xFFFFFFFF;  // NULL of TEXT, NTEXT or IMAGE
inline constexpr uint8_t GEN_NULL = 0x00;  // NULL of a type with a one-byte length
inline constexpr uint64_t PLP_NULL = 0xFFFFFFFFFFFFFFFF;
inline constexpr uint64_t UNKNOWN_PLP_LEN = 0xFFFFFFFFFFFFFFFE;
inline constexpr uint32_t PLP_TERMINATOR = 0x00000000;
// TEXT, NTEXT and IMAGE values start with a text pointer and a timestamp.
inline constexpr uint8_t TEXTPTR_LEN = 16;
inline constexpr size_t kTextTimestampLength = 8;
// TYPE_INFO's COLLATION: five bytes.
inline constexpr size_t kCollationLength = 5;

// ---------------------------------------------------------------------------
// Collation: an LCID in the low 20 bits, then these flags and a version in
// the top four, then a sort id byte (non-zero for a SQL collation).
namespace CollationFlags {
inline constexpr uint32_t kLcidMask = 0x000FFFFF;
inline constexpr uint32_t fIgnoreCase = 1u << 20;
inline constexpr uint32_t fIgnoreAccent = 1u << 21;
inline constexpr uint32_t fIgnoreKana = 1u << 22;
inline constexpr uint32_t fIgnoreWidth = 1u << 23;
inline constexpr uint32_t fBinary = 1u << 24;
inline constexpr uint32_t fBinary2 = 1u << 25;
inline constexpr uint32_t fUTF8 = 1u << 26;
inline constexpr unsigned kVersionShift = 28;
}  // namespace CollationFlags

}  // namespace quillmoor::tds
