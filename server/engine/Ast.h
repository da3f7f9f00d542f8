// The statements of a parsed batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/engine/Engine.h"

namespace quillmoor::server {

// One-, two- or three-part name: [database.][schema.]name.
struct ObjectName {
  std::u16string database;
  std::u16string schema;
  std::u16string name;
  // The name as SQL Server repeats it in messages: the parts joined by dots.
  std::u16string written;
};

struct Expr {
  enum class Kind {
    Literal,    // value and type
    Parameter,  // @name
    Global,     // @@name (name folded to lower case)
    Column,     // [qualifier.]name
    Function,   // name(args), name folded: getdate, db_name, scope_identity, ...
    CountStar,  // COUNT(*)
    Negate,     // -args[0]
    Compare,    // args[0] op args[1]
    And,        // every one of args (a chain of ANDs is one node, however long)
    Or,         // any of args
    Not,
    IsNull,     // args[0] IS NULL
    IsNotNull,
  };
  Kind kind = Kind::Literal;
  Value value;
  TypeDecl type;
  std::u16string name;
  std::u16string written;  // Function: the name as typed, for the messages that quote it
  std::u16string qualifier;
  std::u16string op;  // =, <>, <, >, <=, >=
  std::vector<Expr> args;
  int32_t line = 1;
};

struct CreateDatabaseStatement {
  std::u16string name;
  std::u16string fileName;
  int64_t sizeBytes = -1;  // -1: no SIZE given
  std::u16string collation;  // COLLATE name; empty: the server's
};

struct UseStatement {
  std::u16string database;
};

struct ColumnDefinition {
  std::u16string name;
  TypeDecl type;
  bool identity = false;
  int64_t seed = 1;
  int64_t increment = 1;
  std::optional<bool> nullable;  // unset: no NULL / NOT NULL clause
  bool primaryKey = false;
  std::u16string collation;  // COLLATE name; empty: the database's
};

struct CreateTableStatement {
  ObjectName table;
  std::vector<ColumnDefinition> columns;
  // Table-level PRIMARY KEY constraints, each a list of column names.
  std::vector<std::vector<std::u16string>> primaryKeys;
  std::u16string constraintName;  // CONSTRAINT name, if given
};

struct InsertStatement {
  ObjectName table;
  std::vector<std::u16string> columns;  // empty: every column in order
  std::vector<std::vector<Expr>> rows;
  bool defaultValues = false;
};

struct SelectItem {
  Expr expr;
  bool star = false;  // * or qualifier.* (expr unused)
  std::u16string starQualifier;
  std::optional<std::u16string> alias;
};

struct OrderItem {
  Expr expr;
  bool descending = false;
};

struct SelectStatement {
  bool distinct = false;
  std::optional<int64_t> top;
  std::vector<SelectItem> items;
  std::optional<ObjectName> from;
  std::u16string alias;
  std::optional<Expr> where;
  std::vector<Expr> groupBy;
  std::vector<OrderItem> orderBy;
};

struct DeleteStatement {
  ObjectName table;
  std::optional<Expr> where;
};

struct UpdateStatement {
  ObjectName table;
  std::vector<std::pair<std::u16string, Expr>> assignments;
  std::optional<Expr> where;
};

struct SetStatement {
  std::vector<std::u16string> options;  // folded to lower case
  std::u16string value;                 // folded: on, off, a number or a word
};

struct TransactionStatement {
  enum class Kind { Begin, Commit, Rollback };
  Kind kind = Kind::Begin;
};

struct ProcedureArgument {
  std::u16string name;  // without '@'; empty when positional
  Expr value;
  bool output = false;
};

struct ExecuteStatement {
  std::u16string procedure;  // the last part of the name as written
  std::u16string database;   // the database part, when the name has one (MyDb..sp_tables)
  std::vector<ProcedureArgument> arguments;
  std::optional<Expr> dynamicSql;  // EXEC (N'...')
};

struct Statement;

// IF condition statement [ELSE statement]; each branch holds one statement.
struct IfStatement {
  Expr condition;
  std::vector<Statement> then;
  std::vector<Statement> otherwise;
};

// One entry of a parameter definition list: @P1 NVARCHAR(17) [OUTPUT].
struct ParameterDefinition {
  std::u16string name;  // without '@'
  TypeDecl type;
  bool output = false;
};

using StatementBody =
    std::variant<CreateDatabaseStatement, UseStatement, CreateTableStatement, InsertStatement, SelectStatement,
                 DeleteStatement, UpdateStatement, SetStatement, TransactionStatement, ExecuteStatement,
                 IfStatement>;

struct Statement {
  StatementBody body;
  int32_t line = 1;
};

}  // namespace quillmoor::server
