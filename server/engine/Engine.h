// The SQL engine of quillmoor-server: T-SQL batches in, results out.
//
// The engine knows nothing of the wire. A front (the TDS listener) opens a
// Session per client connection, hands it batch texts and procedure calls with
// typed parameters, and receives every result through a ResultSink as it is
// produced, so that large row sets stream instead of piling up in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillmoor::server {

// The column and parameter types the engine understands.
enum class SqlType { Int, BigInt, Bit, NVarChar, NChar, VarChar, DateTime, DateTime2 };

// A declared type: NVARCHAR(50) is {NVarChar, 50}; NVARCHAR(MAX) has length -1.
// length counts characters (UTF-16 code units for the N types, bytes for
// VARCHAR); scale is the fractional-second precision of DATETIME2 (0..7).
struct TypeDecl {
  SqlType type = SqlType::Int;
  int32_t length = 0;
  uint8_t scale = 7;
};

// A point in time without a time zone, as both SQL Server date types need it.
struct Timestamp {
  int32_t days = 0;   // since 0001-01-01 (proleptic Gregorian)
  int64_t ticks = 0;  // 100-nanosecond units since midnight
};

// NULL, an integer (INT, BIGINT, BIT), UTF-16 text (N types: every code unit as
// sent, unpaired surrogates included), 8-bit text (VARCHAR) or a timestamp.
using Value = std::variant<std::monostate, int64_t, std::u16string, std::string, Timestamp>;

struct ColumnInfo {
  std::u16string name;  // as created; empty for an expression without alias
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
  bool key = false;          // part of the base table's primary key
  std::u16string baseTable;  // empty for expressions and constant selects
  std::u16string baseColumn;
  // Text: the name of the collation its values compare under; empty for the server's.
  std::u16string collation;
};

// An error or an informational message with SQL Server's fields.
struct Message {
  int32_t number = 0;
  uint8_t state = 1;
  uint8_t severity = 0;  // 0..10 informational, 11 and up an error
  std::u16string text;
  std::u16string procedure;
  int32_t line = 1;
};

// A parameter of a batch or a procedure call: the name without '@' (empty for
// positional procedure arguments), its declared type and its value.
struct Parameter {
  std::u16string name;
  TypeDecl type;
  Value value;
  bool output = false;
};

// Receives the results of one request, in order.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void RowSetBegin(const std::vector<ColumnInfo>& columns) = 0;
  virtual void Row(const std::vector<Value>& values) = 0;
  // Every statement ends with one StatementDone. rowCount is -1 when the
  // statement has no count to report (or NOCOUNT is on); failed marks a
  // statement that raised an error.
  virtual void StatementDone(int64_t rowCount, bool failed) = 0;
  virtual void Info(const Message& message) = 0;
  virtual void Error(const Message& message) = 0;
  virtual void DatabaseChanged(const std::u16string& oldName, const std::u16string& newName) = 0;
  // SET NO_BROWSETABLE ON or OFF: whether the session's row sets should come
  // with browse information (their base tables and key columns).
  virtual void BrowseInformationChanged(bool on) { (void)on; }
  // Procedure calls end with their return status.
  virtual void ReturnStatus(int32_t status) = 0;
  // The OUTPUT parameters of a procedure call (the handle of sp_prepare and
  // sp_prepexec), each after the call's ReturnStatus.
  virtual void ReturnValue(const Parameter& parameter) { (void)parameter; }
  // Polled between rows and statements; true stops the request (a cancel).
  virtual bool Cancelled() { return false; }
};

class Session {
 public:
  virtual ~Session() = default;
  virtual std::u16string CurrentDatabase() const = 0;
  // Runs a batch statement by statement; parameters are referred to as @name.
  virtual void ExecuteBatch(std::u16string_view sql, const std::vector<Parameter>& parameters,
                            ResultSink& sink) = 0;
  // Runs a stored procedure by name (sp_executesql, sp_prepare, sp_execute,
  // sp_prepexec, sp_unprepare, ...), with its arguments in order.
  virtual void ExecuteProcedure(std::u16string_view procedure, const std::vector<Parameter>& arguments,
                                ResultSink& sink) = 0;
};

// Where the engine writes what an operator should know: one line per event.
using LogFunction = std::function<void(std::string_view line)>;
// Who a session serves, as its login named them: SUSER_SNAME, HOST_NAME,
// APP_NAME and sp_who report it.
struct ClientIdentity {
  std::u16string login;
  std::u16string host;
  std::u16string program;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Opens (or creates) the catalogue in dataDirectory, bringing files of
  // earlier versions up to date; throws std::runtime_error with a one-line
  // reason when it cannot.
  static std::unique_ptr<Engine> Open(const std::filesystem::path& dataDirectory, const LogFunction& log = {});
  // A session whose current database is initialDatabase (master when empty).
  // A missing database yields nullptr and fills *error (4060).
  virtual std::unique_ptr<Session> Connect(std::u16string_view initialDatabase, Message* error,
                                           const ClientIdentity& client = {}) = 0;
  virtual std::u16string ServerName() const = 0;
};

}  // namespace quillmoor::server
