// SQL Server's messages, one row each: number, severity, state, how far the
// error reaches, the text with its argument places (as sys.messages writes
// them, see MessagePattern.h) and the message SQL Server sends right after it,
// if any. A new message is a new Msg and a new row; SqlError (Errors.h) raises
// it, checking its arguments against the text at compile time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmoor::server {

// How far an error reaches: only the failing statement, or the rest of the
// batch as well (SQL Server aborts the batch on name-resolution and
// conversion errors, for instance), or the batch and every procedure call
// and EXEC of a text that led to it, with the open transaction rolled back
// (the nesting limit).
enum class ErrorScope { Statement, Batch, CallChain };

enum class Msg {
  // Follow-ups, sent after the error they complete.
  StatementTerminated,
  ConstraintNotCreated,
  CreateDatabaseFailed,
  ConstraintNotDropped,
  // Syntax and names.
  IncorrectSyntax,
  IncorrectSyntaxKeyword,
  UnclosedQuotation,
  MissingEndComment,
  IdentifierTooLong,
  NestedTooDeeply,
  MissingDataType,
  EmptyName,
  UnknownDataType,
  SizeTooLarge,
  InvalidLength,
  InvalidScale,
  MustDeclareVariable,
  InvalidObjectName,
  InvalidColumnName,
  UnknownFunction,
  UnknownSetOption,
  FunctionRequiresArguments,
  FunctionRequiresArgumentRange,
  UnknownSchema,
  UnboundIdentifier,
  AmbiguousColumnName,
  DuplicateExposedNames,
  UnsupportedJoin,
  QualifierNotCurrentDatabase,
  // Tables, keys and indexes.
  ObjectExists,
  DuplicateColumn,
  MultipleIdentity,
  IdentityType,
  ZeroIdentityIncrement,
  MultiplePrimaryKeys,
  NullablePrimaryKey,
  IdentityOverflow,
  CannotDropTable,
  IndexExists,
  IndexTableMissing,
  IndexColumnMissing,
  IndexKeyTypeInvalid,
  IndexColumnRepeated,
  TooManyColumns,
  NotNullColumnOnRows,
  UnsupportedAddedColumn,
  CatalogNotUpdatable,
  NameNotPermitted,
  DefaultOnIdentity,
  DefaultOnInvalidColumn,
  SecondDefault,
  ColumnHasDefault,
  NotAConstraint,
  PrimaryKeyKept,
  // Databases and their files.
  DatabaseExists,
  DatabaseMissing,
  DatabaseFilesInaccessible,
  LoginDatabaseMissing,
  FileExists,
  FileActivation,
  CreateFileFailed,
  DirectoryLookupFailed,
  NotInMultiStatementTransaction,
  CannotDropDatabase,
  DatabaseInUse,
  SystemDatabase,
  DataFileNotDeleted,
  FileLeftBehind,
  NoSuchDatabaseToDescribe,
  NoSuchObjectForOperation,
  NoTextForObject,
  DatabaseContextChanged,
  // Rows.
  Truncation,
  NullNotAllowed,
  ExplicitIdentity,
  DuplicateKey,
  DuplicateIndexRow,
  DuplicateKeyAtCreation,
  MoreColumnsThanValues,
  FewerColumnsThanValues,
  ValueCountMismatch,
  DuplicateInsertColumn,
  UpdateIdentity,
  // Conversions and expressions.
  ConversionToNumber,
  IntegerTextOverflow,
  ConversionError,
  DateConversion,
  DateOutOfRange,
  ArithmeticOverflow,
  ImplicitConversion,
  ExplicitConversionNotAllowed,
  OperandTypeClash,
  PrecisionTooLarge,
  ScaleAbovePrecision,
  OverflowConverting,
  NarrowIntegerOverflow,
  TextToMoney,
  TextToGuid,
  DateOutOfRangeOf,
  InvalidOperand,
  InvalidArgumentType,
  DivideByZero,
  InvalidRightLength,
  InvalidLeftOrSubstringLength,
  CoalesceAllNull,
  InvalidEscape,
  InvalidStyle,
  InvalidCollation,
  CollationConflict,
  CollateOnNonText,
  // Queries.
  NotInGroupBy,
  ConstantInOrderBy,
  OrderByPositionOutOfRange,
  GroupByWithoutColumn,
  OrderByNotInDistinct,
  OrderByNotInGroupBy,
  InvalidTopCount,
  NotACondition,
  ConditionExpected,
  TableRequired,
  TooManySelectItems,
  AggregateInWhere,
  AggregateInsideAggregate,
  // Variables, settings and PRINT.
  VariableRedeclared,
  AssignmentWithRetrieval,
  UnsupportedDateFormat,
  UnsupportedLanguage,
  LanguageChanged,
  InvalidRowCount,
  Print,
  // Procedures and transactions.
  UnknownProcedure,
  TooManyArguments,
  ParameterNotSupplied,
  StatementParameterType,
  PreparedHandleMissing,
  NotAParameter,
  ProcedureExpects,
  CommitWithoutBegin,
  RollbackWithoutBegin,
  LockTimeout,
  NestingLimit,
  StackLimit,
  // The server itself and its protocol.
  Storage,
  LoginFailed,
  InternalError,
  TransactionRequestUnsupported,
  ProtocolStreamIncorrect,
};

struct MessageRow {
  Msg id;
  int32_t number;
  uint8_t severity;  // 0..10 informational, 11 and up an error; 15 is SQL Server's syntax error
  uint8_t state;
  ErrorScope scope;  // for errors; informational messages are sent, never raised
  std::u16string_view pattern;
  std::optional<Msg> followUp = std::nullopt;
};

namespace message_rows {
using enum ErrorScope;
using enum Msg;

inline constexpr MessageRow kMessages[] = {
    {StatementTerminated, 3621, 0, 0, Statement, u"The statement has been terminated."},
    {ConstraintNotCreated, 1750, 16, 0, Statement, u"Could not create constraint or index. See previous errors."},
    {CreateDatabaseFailed, 1802, 16, 4, Statement,
     u"CREATE DATABASE failed. Some file names listed could not be created. Check related errors."},
    {ConstraintNotDropped, 3727, 16, 0, Statement, u"Could not drop constraint. See previous errors."},

    {IncorrectSyntax, 102, 15, 1, Batch, u"Incorrect syntax near '%.*ls'."},
    {IncorrectSyntaxKeyword, 156, 15, 1, Batch, u"Incorrect syntax near the keyword '%.*ls'."},
    {UnclosedQuotation, 105, 15, 1, Batch, u"Unclosed quotation mark after the character string '%.*ls'."},
    {MissingEndComment, 113, 15, 1, Batch, u"Missing end comment mark '*/'."},
    {IdentifierTooLong, 103, 15, 4, Batch,
     u"The identifier that starts with '%.*ls' is too long. Maximum length is 128."},
    {NestedTooDeeply, 191, 15, 1, Batch,
     u"Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."},
    {MissingDataType, 173, 15, 1, Batch, u"The definition for column '%.*ls' must include a data type."},
    {EmptyName, 1038, 15, 4, Batch,
     u"An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. For "
     u"other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Change the alias "
     u"to a valid name."},
    {UnknownDataType, 2715, 16, 6, Batch, u"Column, parameter, or variable #%d: Cannot find data type %.*ls."},
    {SizeTooLarge, 131, 15, 3, Batch,
     u"The size (%d) given to the column '%.*ls' exceeds the maximum allowed for any data type (%d)."},
    {InvalidLength, 1001, 15, 1, Batch, u"Line %d: Length or precision specification %d is invalid."},
    {InvalidScale, 1002, 15, 1, Batch, u"Line %d: Specified scale %d is invalid."},
    {MustDeclareVariable, 137, 15, 2, Batch, u"Must declare the scalar variable \"%.*ls\"."},
    {InvalidObjectName, 208, 16, 1, Batch, u"Invalid object name '%.*ls'."},
    {InvalidColumnName, 207, 16, 1, Batch, u"Invalid column name '%.*ls'."},
    {UnknownFunction, 195, 15, 10, Batch, u"'%.*ls' is not a recognized built-in function name."},
    {UnknownSetOption, 195, 15, 5, Batch, u"'%.*ls' is not a recognized SET option."},
    {FunctionRequiresArguments, 174, 15, 1, Batch, u"The %.*ls function requires %d argument(s)."},
    {FunctionRequiresArgumentRange, 189, 15, 1, Batch, u"The %.*ls function requires %d to %d arguments."},
    {UnknownSchema, 2760, 16, 1, Statement,
     u"The specified schema name \"%.*ls\" either does not exist or you do not have permission to use it."},
    {UnboundIdentifier, 4104, 16, 1, Batch, u"The multi-part identifier \"%.*ls\" could not be bound."},
    {AmbiguousColumnName, 209, 16, 1, Batch, u"Ambiguous column name '%.*ls'."},
    {DuplicateExposedNames, 1013, 16, 1, Batch,
     u"The objects \"%.*ls\" and \"%.*ls\" in the FROM clause have duplicate exposed names. Use correlation names to "
     u"distinguish them."},
    // A join this server does not run (tables of two databases; an outer join
    // on a condition SQLite cannot test).
    {UnsupportedJoin, 50000, 16, 1, Statement, u"This server does not join %ls."},
    {QualifierNotCurrentDatabase, 15250, 16, 1, Statement,
     u"The database name component of the object qualifier must be the name of the current database."},

    {ObjectExists, 2714, 16, 6, Statement, u"There is already an object named '%.*ls' in the database."},
    {DuplicateColumn, 2705, 16, 3, Statement,
     u"Column names in each table must be unique. Column name '%.*ls' in table '%.*ls' specified more than once."},
    {MultipleIdentity, 2744, 16, 2, Statement,
     u"Multiple identity columns specified for table '%.*ls'. Only one identity column per table is allowed."},
    {IdentityType, 2749, 16, 2, Statement,
     u"Identity column '%.*ls' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a "
     u"scale of 0, and constrained to be nonnullable."},
    {ZeroIdentityIncrement, 2753, 16, 1, Statement, u"Identity column '%.*ls' contains invalid INCREMENT."},
    {MultiplePrimaryKeys, 8110, 16, 1, Statement, u"Cannot add multiple PRIMARY KEY constraints to table '%.*ls'."},
    {NullablePrimaryKey, 8111, 16, 1, Statement,
     u"Cannot define PRIMARY KEY constraint on nullable column in table '%.*ls'.", ConstraintNotCreated},
    {IdentityOverflow, 8115, 16, 1, Statement, u"Arithmetic overflow error converting IDENTITY to data type %.*ls.",
     StatementTerminated},
    {CannotDropTable, 3701, 11, 5, Statement,
     u"Cannot drop the table '%.*ls', because it does not exist or you do not have permission."},
    {IndexExists, 1913, 16, 1, Statement,
     u"The operation failed because an index or statistics with name '%.*ls' already exists on table '%.*ls'."},
    {IndexTableMissing, 1088, 16, 12, Statement,
     u"Cannot find the object \"%.*ls\" because it does not exist or you do not have permissions."},
    {IndexColumnMissing, 1911, 16, 1, Statement, u"Column name '%.*ls' does not exist in the target table or view."},
    {IndexKeyTypeInvalid, 1919, 16, 1, Statement,
     u"Column '%.*ls' in table '%.*ls' is of a type that is invalid for use as a key column in an index."},
    {IndexColumnRepeated, 1909, 16, 1, Statement,
     u"Cannot use duplicate column names in index. Column name '%.*ls' listed more than once."},
    {TooManyColumns, 1702, 16, 1, Statement,
     u"CREATE TABLE failed because column '%.*ls' in table '%.*ls' exceeds the maximum of 4096 columns."},
    {NotNullColumnOnRows, 4901, 16, 1, Statement,
     u"ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, "
     u"or the column being added is an identity or timestamp column, or alternatively if none of the previous "
     u"conditions are satisfied the table must be empty to allow addition of this column. Column '%.*ls' cannot be "
     u"added to non-empty table '%.*ls' because it does not satisfy these conditions."},
    {UnsupportedAddedColumn, 50000, 16, 1, Statement,
     u"Column '%.*ls': this server adds no IDENTITY or PRIMARY KEY column to an existing table; create the table "
     u"with it instead."},
    {CatalogNotUpdatable, 259, 16, 1, Statement, u"Ad hoc updates to system catalogs are not allowed."},
    {NameNotPermitted, 128, 15, 1, Batch,
     u"The name \"%.*ls\" is not permitted in this context. Valid expressions are constants, constant expressions, "
     u"and (in some contexts) variables. Column names are not permitted."},
    {DefaultOnIdentity, 1754, 16, 0, Statement,
     u"Defaults cannot be created on columns with an IDENTITY attribute. Table '%.*ls', column '%.*ls'.",
     ConstraintNotCreated},
    {DefaultOnInvalidColumn, 1752, 16, 0, Statement,
     u"Column '%.*ls' in table '%.*ls' is invalid for creating a default constraint.", ConstraintNotCreated},
    {SecondDefault, 8148, 16, 0, Statement,
     u"More than one column DEFAULT constraint specified for column '%.*ls', table '%.*ls'."},
    {ColumnHasDefault, 1781, 16, 0, Statement, u"Column already has a DEFAULT bound to it.", ConstraintNotCreated},
    {NotAConstraint, 3728, 16, 1, Statement, u"'%.*ls' is not a constraint.", ConstraintNotDropped},
    {PrimaryKeyKept, 50000, 16, 1, Statement,
     u"Constraint '%.*ls': this server drops no primary key; create the table anew instead."},

    {DatabaseExists, 1801, 16, 3, Statement, u"Database '%.*ls' already exists. Choose a different database name."},
    {DatabaseMissing, 911, 16, 1, Batch,
     u"Database '%.*ls' does not exist. Make sure that the name is entered correctly."},
    {DatabaseFilesInaccessible, 945, 14, 2, Batch,
     u"Database '%.*ls' cannot be opened due to inaccessible files or insufficient memory or disk space.  See the SQL "
     u"Server errorlog for details."},
    {LoginDatabaseMissing, 4060, 11, 1, Statement,
     u"Cannot open database \"%.*ls\" requested by the login. The login failed."},
    {FileExists, 5170, 16, 1, Statement,
     u"Cannot create file '%.*ls' because it already exists. Change the file path or the file name, and retry the "
     u"operation.",
     CreateDatabaseFailed},
    {FileActivation, 5105, 16, 2, Statement,
     u"A file activation error occurred. The physical file name '%.*ls' may be incorrect. Diagnose and correct "
     u"additional errors, and retry the operation.",
     CreateDatabaseFailed},
    {CreateFileFailed, 5123, 16, 1, Statement,
     u"CREATE FILE encountered operating system error %.*ls while attempting to open or create the physical file "
     u"'%.*ls'.",
     CreateDatabaseFailed},
    {DirectoryLookupFailed, 5133, 16, 1, Statement,
     u"Directory lookup for the file \"%.*ls\" failed with the operating system error %.*ls.", CreateDatabaseFailed},
    {NotInMultiStatementTransaction, 226, 16, 6, Statement,
     u"%ls statement not allowed within multi-statement transaction."},
    {CannotDropDatabase, 3701, 11, 1, Statement,
     u"Cannot drop the database '%.*ls', because it does not exist or you do not have permission."},
    {DatabaseInUse, 3702, 16, 3, Statement, u"Cannot drop database \"%.*ls\" because it is currently in use."},
    {SystemDatabase, 3708, 16, 1, Statement, u"Cannot drop the database '%.*ls' because it is a system database."},
    {DataFileNotDeleted, 50000, 16, 2, Statement,
     u"Cannot drop database \"%.*ls\": its data file '%hs' could not be deleted (%hs). The database is unchanged."},
    {FileLeftBehind, 0, 10, 1, Statement,
     u"The file '%hs' could not be deleted; the server deletes it when it next starts."},
    {NoSuchDatabaseToDescribe, 15010, 16, 1, Statement,
     u"The database '%.*ls' does not exist. Supply a valid database name. To see available databases, use "
     u"sys.databases."},
    {NoSuchObjectForOperation, 15009, 16, 1, Statement,
     u"The object '%.*ls' does not exist in database '%.*ls' or is invalid for this operation."},
    {NoTextForObject, 15197, 16, 1, Statement, u"There is no text for object '%.*ls'."},
    {DatabaseContextChanged, 5701, 0, 2, Statement, u"Changed database context to '%.*ls'."},

    {Truncation, 2628, 16, 1, Statement,
     u"String or binary data would be truncated in table '%.*ls', column '%.*ls'. Truncated value: '%.*ls'.",
     StatementTerminated},
    // The last place is the statement refused, INSERT or UPDATE.
    {NullNotAllowed, 515, 16, 2, Statement,
     u"Cannot insert the value NULL into column '%.*ls', table '%.*ls'; column does not allow nulls. %ls fails.",
     StatementTerminated},
    {ExplicitIdentity, 544, 16, 1, Statement,
     u"Cannot insert explicit value for identity column in table '%.*ls' when IDENTITY_INSERT is set to OFF."},
    // The first place is PRIMARY KEY or UNIQUE KEY; SQL Server files key
    // violations under the user-correctable severity.
    {DuplicateKey, 2627, 14, 1, Statement,
     u"Violation of %ls constraint '%.*ls'. Cannot insert duplicate key in object '%.*ls'. The duplicate key value "
     u"is (%ls).",
     StatementTerminated},
    {DuplicateIndexRow, 2601, 14, 1, Statement,
     u"Cannot insert duplicate key row in object '%.*ls' with unique index '%.*ls'. The duplicate key value is "
     u"(%ls).",
     StatementTerminated},
    // Stored rows already hold the key twice; a constraint's is followed by
    // ConstraintNotCreated instead.
    {DuplicateKeyAtCreation, 1505, 16, 1, Statement,
     u"The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name '%.*ls' "
     u"and the index name '%.*ls'. The duplicate key value is (%ls).",
     StatementTerminated},
    {MoreColumnsThanValues, 109, 15, 1, Batch,
     u"There are more columns in the INSERT statement than values specified in the VALUES clause. The number of "
     u"values in the VALUES clause must match the number of columns specified in the INSERT statement."},
    {FewerColumnsThanValues, 110, 15, 1, Batch,
     u"There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of "
     u"values in the VALUES clause must match the number of columns specified in the INSERT statement."},
    {ValueCountMismatch, 213, 16, 1, Batch,
     u"Column name or number of supplied values does not match table definition."},
    {DuplicateInsertColumn, 264, 16, 1, Batch,
     u"The column name '%.*ls' is specified more than once in the SET clause or column list of an INSERT. A column "
     u"cannot be assigned more than one value in the same clause. Modify the clause to make sure that a column is "
     u"updated only once. If this statement updates or inserts columns into a view, column aliasing can conceal "
     u"the duplication in your code."},
    {UpdateIdentity, 8102, 16, 1, Batch, u"Cannot update identity column '%.*ls'."},

    {ConversionToNumber, 245, 16, 1, Batch,
     u"Conversion failed when converting the %ls value '%.*ls' to data type %ls."},
    {IntegerTextOverflow, 248, 16, 1, Batch, u"The conversion of the %ls value '%.*ls' overflowed an int column."},
    {ConversionError, 8114, 16, 5, Batch, u"Error converting data type %ls to %ls."},
    {DateConversion, 241, 16, 1, Batch, u"Conversion failed when converting date and/or time from character string."},
    {DateOutOfRange, 242, 16, 3, Batch,
     u"The conversion of a %ls data type to a datetime data type resulted in an out-of-range value."},
    {ArithmeticOverflow, 8115, 16, 2, Batch, u"Arithmetic overflow error converting expression to data type %ls."},
    {ImplicitConversion, 257, 16, 3, Batch,
     u"Implicit conversion from data type %ls to %ls is not allowed. Use the CONVERT function to run this query."},
    {ExplicitConversionNotAllowed, 529, 16, 1, Batch, u"Explicit conversion from data type %ls to %ls is not allowed."},
    {OperandTypeClash, 206, 16, 2, Batch, u"Operand type clash: %ls is incompatible with %ls"},
    {PrecisionTooLarge, 2750, 16, 1, Batch,
     u"Column or parameter #%d: Specified column precision %d is greater than the maximum precision of %d."},
    {ScaleAbovePrecision, 2751, 16, 1, Batch,
     u"Column or parameter #%d: Specified column scale %d is greater than the specified precision of %d."},
    // 8115 with the source named: "converting varchar to data type numeric".
    {OverflowConverting, 8115, 16, 2, Batch, u"Arithmetic overflow error converting %ls to data type %ls."},
    // A value outside TINYINT or SMALLINT.
    {NarrowIntegerOverflow, 220, 16, 2, Batch, u"Arithmetic overflow error for data type %ls, value = %d."},
    {TextToMoney, 235, 16, 0, Batch, u"Cannot convert a char value to money. The char value has incorrect syntax."},
    {TextToGuid, 8169, 16, 2, Batch,
     u"Conversion failed when converting from a character string to uniqueidentifier."},
    // 242 for a target type other than datetime (smalldatetime, date, ...).
    {DateOutOfRangeOf, 242, 16, 3, Batch,
     u"The conversion of a %ls data type to a %ls data type resulted in an out-of-range value."},
    // The second place names the operator: minus, add, ...
    {InvalidOperand, 8117, 16, 1, Batch, u"Operand data type %ls is invalid for %ls operator."},
    {InvalidArgumentType, 8116, 16, 1, Batch, u"Argument data type %ls is invalid for argument %d of %.*ls function."},
    {DivideByZero, 8134, 16, 1, Statement, u"Divide by zero error encountered."},
    {InvalidRightLength, 536, 16, 1, Statement, u"Invalid length parameter passed to the RIGHT function."},
    {InvalidLeftOrSubstringLength, 537, 16, 1, Statement,
     u"Invalid length parameter passed to the LEFT or SUBSTRING function."},
    {CoalesceAllNull, 4127, 16, 1, Batch,
     u"At least one of the arguments to COALESCE must be an expression that is not the NULL constant."},
    {InvalidEscape, 506, 16, 1, Statement,
     u"The invalid escape character \"%.*ls\" was specified in a LIKE predicate."},
    {InvalidStyle, 281, 16, 1, Statement,
     u"%d is not a valid style number when converting from %ls to a character string."},
    {InvalidCollation, 448, 16, 1, Batch, u"Invalid collation '%.*ls'."},
    // The third place names the operation: "equal to", "less than", ...
    {CollationConflict, 468, 16, 9, Batch,
     u"Cannot resolve the collation conflict between \"%.*ls\" and \"%.*ls\" in the %ls operation."},
    {CollateOnNonText, 447, 16, 1, Batch, u"Expression type %ls is invalid for COLLATE clause."},

    {NotInGroupBy, 8120, 16, 1, Batch,
     u"Column '%.*ls' is invalid in the select list because it is not contained in either an aggregate function or "
     u"the GROUP BY clause."},
    {ConstantInOrderBy, 408, 16, 1, Batch, u"A constant expression was encountered in the ORDER BY list, position %d."},
    {OrderByPositionOutOfRange, 108, 15, 1, Batch,
     u"The ORDER BY position number %d is out of range of the number of items in the select list."},
    {GroupByWithoutColumn, 164, 15, 1, Batch,
     u"Each GROUP BY expression must contain at least one column that is not an outer reference."},
    {OrderByNotInDistinct, 145, 15, 1, Batch,
     u"ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
    {OrderByNotInGroupBy, 8127, 16, 1, Batch,
     u"Column \"%.*ls.%.*ls\" is invalid in the ORDER BY clause because it is not contained in either an aggregate "
     u"function or the GROUP BY clause."},
    {InvalidTopCount, 1060, 15, 1, Batch,
     u"The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer."},
    {NotACondition, 4145, 15, 1, Batch,
     u"An expression of non-boolean type specified in a context where a condition is expected, near '%.*ls'."},
    {ConditionExpected, 4145, 15, 1, Batch,
     u"An expression of non-boolean type specified in a context where a condition is expected."},
    {TableRequired, 263, 16, 1, Batch, u"Must specify table to select from."},
    {TooManySelectItems, 1056, 16, 1, Batch,
     u"The number of elements in the select list exceeds the maximum allowed number of 4096 elements."},
    {AggregateInWhere, 147, 16, 1, Batch,
     u"An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a "
     u"select list, and the column being aggregated is an outer reference."},
    {AggregateInsideAggregate, 130, 16, 1, Batch,
     u"Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},

    {VariableRedeclared, 134, 16, 1, Batch,
     u"The variable name '%.*ls' has already been declared. Variable names must be unique within a query batch or "
     u"stored procedure."},
    {AssignmentWithRetrieval, 141, 16, 1, Batch,
     u"A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."},
    {UnsupportedDateFormat, 2741, 16, 1, Statement, u"SET DATEFORMAT date order '%.*ls' is invalid."},
    {UnsupportedLanguage, 2740, 16, 1, Statement,
     u"SET LANGUAGE failed because '%.*ls' is not an official language name or a language alias on this SQL "
     u"Server."},
    {LanguageChanged, 5703, 0, 1, Statement, u"Changed language setting to %.*ls."},
    {InvalidRowCount, 507, 16, 1, Statement,
     u"Invalid argument for SET ROWCOUNT. Must be a non-null non-negative integer."},
    {Print, 0, 0, 1, Statement, u"%.*ls"},

    {UnknownProcedure, 2812, 16, 62, Statement, u"Could not find stored procedure '%.*ls'."},
    {TooManyArguments, 8144, 16, 2, Statement, u"Procedure or function %.*ls has too many arguments specified."},
    // The query is quoted as "(definitions)statement".
    {ParameterNotSupplied, 8178, 16, 1, Statement,
     u"The parameterized query '(%.*ls)%.*ls' expects the parameter '%.*ls', which was not supplied."},
    {StatementParameterType, 214, 16, 2, Statement,
     u"Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'."},
    {PreparedHandleMissing, 8179, 16, 4, Statement, u"Could not find prepared statement with handle %d."},
    {NotAParameter, 8145, 16, 2, Statement, u"%.*ls is not a parameter for procedure %.*ls."},
    {ProcedureExpects, 201, 16, 4, Statement,
     u"Procedure or function '%.*ls' expects parameter '%.*ls', which was not supplied."},
    {CommitWithoutBegin, 3902, 16, 1, Statement,
     u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {RollbackWithoutBegin, 3903, 16, 1, Statement,
     u"The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    {LockTimeout, 1222, 16, 45, Statement, u"Lock request time out period exceeded."},
    {NestingLimit, 217, 16, 1, CallChain,
     u"Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."},
    {StackLimit, 8631, 17, 1, Batch,
     u"Internal error: Server stack limit has been reached. Please look for potentially deep nesting in your query, "
     u"and try to simplify it."},

    // An unexpected storage failure.
    {Storage, 50000, 16, 1, Batch, u"The storage layer failed: %hs."},
    {LoginFailed, 18456, 14, 1, Statement, u"Login failed for user '%.*ls'."},
    // The place names what failed: batch, call, bulk load, request.
    {InternalError, 50000, 16, 1, Statement, u"The server could not complete the %ls because of an internal error."},
    {TransactionRequestUnsupported, 40508, 16, 1, Statement,
     u"This transaction manager request is not supported; use BEGIN TRANSACTION, COMMIT and ROLLBACK statements."},
    {ProtocolStreamIncorrect, 4002, 16, 1, Statement,
     u"The incoming tabular data stream (TDS) protocol stream is incorrect."},
};

}  // namespace message_rows

using message_rows::kMessages;

}  // namespace quillmoor::server
