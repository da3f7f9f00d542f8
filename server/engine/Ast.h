// The statements of a parsed batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/common/Values.h"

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
    Binary,     // args[0] op args[1]; op is one of + - * / %
    Case,       // simple (op "simple": args[0] is the operand) or searched: then WHEN/THEN pairs, then ELSE (if any)
    Cast,       // CAST(args[0] AS type) or CONVERT(type, args[0][, args[1] the style]); name "cast" or "convert"
    Like,       // args[0] LIKE args[1] [ESCAPE args[2]]
    In,         // args[0] IN (args[1], ...)
    Between,    // args[0] BETWEEN args[1] AND args[2]
    DefaultValue,  // DEFAULT in a VALUES list or an UPDATE's SET: the column's default
  };
  Kind kind = Kind::Literal;
  Value value;
  TypeDecl type;
  std::u16string name;
  std::u16string written;  // Function: the name as typed, for the messages that quote it
  std::u16string qualifier;
  std::u16string op;  // =, <>, <, >, <=, >= (Compare); + - * / % (Binary); "simple" (Case)
  std::vector<Expr> args;
  bool hasElse = false;  // Case: the last argument is the ELSE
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

// [CONSTRAINT name] DEFAULT expression [WITH VALUES], of a column.
struct DefaultDefinition {
  std::u16string name;  // empty: named as SQL Server names it
  Expr value;
  bool withValues = false;  // ALTER TABLE ADD: the rows there are take the value too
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
  std::vector<DefaultDefinition> defaults;  // as written (more than one is an error)
};

// [CONSTRAINT name] UNIQUE (columns), at a column or of the table.
struct UniqueDefinition {
  std::u16string name;  // empty: named as SQL Server names it
  std::vector<std::u16string> columns;
};

struct CreateTableStatement {
  ObjectName table;
  std::vector<ColumnDefinition> columns;
  // Table-level PRIMARY KEY constraints, each a list of column names.
  std::vector<std::vector<std::u16string>> primaryKeys;
  std::u16string constraintName;  // the primary key's CONSTRAINT name, if given
  std::vector<UniqueDefinition> uniques;  // in the order they were written
};

// CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (columns)
struct CreateIndexStatement {
  std::u16string name;
  ObjectName table;
  bool unique = false;
  std::vector<std::u16string> columns;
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
  std::optional<std::u16string> assignTo;  // SELECT @name = expr: the variable, without '@'
};

struct OrderItem {
  Expr expr;
  bool descending = false;
};

// [INNER] JOIN, LEFT [OUTER] JOIN, RIGHT [OUTER] JOIN or FULL [OUTER] JOIN
// table [alias] ON condition, after the FROM table.
struct JoinClause {
  enum class Kind { Inner, Left, Right, Full };
  Kind kind = Kind::Inner;
  ObjectName table;
  std::u16string alias;
  Expr on;
};

struct SelectStatement {
  bool distinct = false;
  std::optional<int64_t> top;
  std::vector<SelectItem> items;
  std::optional<ObjectName> from;
  std::u16string alias;
  std::vector<JoinClause> joins;  // in the order written
  std::optional<Expr> where;
  std::vector<Expr> groupBy;
  std::optional<Expr> having;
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

// DECLARE @a TYPE [= expr], @b TYPE ...
struct VariableDeclaration {
  std::u16string name;  // without '@'
  TypeDecl type;
  std::optional<Expr> initial;
  int32_t line = 1;
};
struct DeclareStatement {
  std::vector<VariableDeclaration> variables;
};

// SET @name = expr
struct SetVariableStatement {
  std::u16string name;  // without '@'
  Expr value;
};

// [CONSTRAINT name] DEFAULT expression FOR column, added to a table.
struct DefaultForColumnDefinition {
  DefaultDefinition definition;
  std::u16string column;
};

// ALTER TABLE name ADD column | [CONSTRAINT name] DEFAULT expression FOR column [, ...]
struct AlterTableAddStatement {
  ObjectName table;
  std::vector<ColumnDefinition> columns;
  std::vector<UniqueDefinition> uniques;  // the added columns' UNIQUE constraints
  std::vector<DefaultForColumnDefinition> defaults;  // defaults for columns there are
};

// ALTER TABLE name DROP CONSTRAINT [IF EXISTS] constraint [, ...]
struct AlterTableDropConstraintStatement {
  ObjectName table;
  bool ifExists = false;
  std::vector<std::u16string> constraints;
};

struct PrintStatement {
  Expr value;
};

struct TruncateStatement {
  ObjectName table;
};

// DROP TABLE [IF EXISTS] name [, name ...]
struct DropTableStatement {
  bool ifExists = false;
  std::vector<ObjectName> tables;
};

// DROP DATABASE [IF EXISTS] name [, name ...]
struct DropDatabaseStatement {
  bool ifExists = false;
  std::vector<std::u16string> databases;
};

struct Statement;

// IF condition statement [ELSE statement]; each branch holds one statement.
struct IfStatement {
  Expr condition;
  std::vector<Statement> then;
  std::vector<Statement> otherwise;
};

// BEGIN statement ... END: its statements run one after another, each
// reporting as a statement of the batch does.
struct BlockStatement {
  std::vector<Statement> statements;
};

// One entry of a parameter definition list: @P1 NVARCHAR(17) [OUTPUT].
struct ParameterDefinition {
  std::u16string name;  // without '@'
  TypeDecl type;
  bool output = false;
};

using StatementBody =
    std::variant<CreateDatabaseStatement, UseStatement, CreateTableStatement, CreateIndexStatement, InsertStatement, SelectStatement,
                 DeleteStatement, UpdateStatement, SetStatement, TransactionStatement, ExecuteStatement,
                 IfStatement, DeclareStatement, SetVariableStatement, PrintStatement, TruncateStatement,
                 AlterTableAddStatement,
                 DropTableStatement, DropDatabaseStatement, BlockStatement, AlterTableDropConstraintStatement>;

struct Statement {
  StatementBody body;
  int32_t line = 1;
};

}  // namespace quillmoor::server
