#include "server/common/Errors.h"

#include "server/common/Text.h"

namespace quillmoor::server {

SqlError::SqlError(Message m, ErrorScope s, std::optional<Message> after)
    : std::runtime_error("sql error"), message(std::move(m)), scope(s), followUp(std::move(after)) {}

namespace errors {

Message Make(int32_t number, uint8_t severity, uint8_t state, std::u16string text) {
  Message m;
  m.number = number;
  m.severity = severity;
  m.state = state;
  m.text = std::move(text);
  return m;
}

namespace {

Message StatementTerminated() { return Make(3621, 0, 0, u"The statement has been terminated."); }
Message ConstraintNotCreated() { return Make(1750, 16, 0, u"Could not create constraint or index. See previous errors."); }
Message CreateDatabaseFailed() {
  return Make(1802, 16, 4,
              u"CREATE DATABASE failed. Some file names listed could not be created. Check related errors.");
}

// Severity 15 ends the batch; line 1 leaves the failing statement's line to the report.
SqlError Syntax(int32_t number, uint8_t state, std::u16string text, int32_t line = 1) {
  Message m = Make(number, 15, state, std::move(text));
  m.line = line;
  return SqlError(std::move(m), ErrorScope::Batch);
}

SqlError StatementError(int32_t number, uint8_t state, std::u16string text, bool terminates = false) {
  return SqlError(Make(number, 16, state, std::move(text)), ErrorScope::Statement,
                  terminates ? std::optional<Message>(StatementTerminated()) : std::nullopt);
}

SqlError WithFollowUp(SqlError error, Message followUp) {
  error.followUp = std::move(followUp);
  return error;
}

SqlError BatchError(int32_t number, uint8_t state, std::u16string text) {
  return SqlError(Make(number, 16, state, std::move(text)), ErrorScope::Batch);
}

}  // namespace

SqlError IncorrectSyntax(std::u16string_view near, int32_t line) {
  return Syntax(102, 1, Format(u"Incorrect syntax near '%s'.", {near}), line);
}
SqlError IncorrectSyntaxKeyword(std::u16string_view keyword, int32_t line) {
  return Syntax(156, 1, Format(u"Incorrect syntax near the keyword '%s'.", {keyword}), line);
}
SqlError UnclosedQuotation(std::u16string_view rest, int32_t line) {
  return Syntax(105, 1, Format(u"Unclosed quotation mark after the character string '%s'.", {rest}), line);
}
SqlError MissingEndComment(int32_t line) { return Syntax(113, 1, u"Missing end comment mark '*/'.", line); }
SqlError IdentifierTooLong(std::u16string_view start, int32_t line) {
  return Syntax(103, 4, Format(u"The identifier that starts with '%s' is too long. Maximum length is 128.", {start}),
                line);
}
SqlError NestedTooDeeply(int32_t line) {
  return Syntax(191, 1, u"Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into "
                        u"smaller queries.",
                line);
}
SqlError MissingDataType(std::u16string_view column, int32_t line) {
  return Syntax(173, 1, Format(u"The definition for column '%s' must include a data type.", {column}), line);
}
SqlError EmptyName(int32_t line) {
  return Syntax(1038, 4,
                u"An object or column name is missing or empty. For SELECT INTO statements, verify each column has a "
                u"name. For other statements, look for empty alias names. Aliases defined as \"\" or [] are not "
                u"allowed. Change the alias to a valid name.",
                line);
}
SqlError UnknownDataType(int columnNumber, std::u16string_view type, int32_t line) {
  Message m = Make(2715, 16, 6,
                   Format(u"Column, parameter, or variable #%s: Cannot find data type %s.",
                          {Widen(std::to_string(columnNumber)), type}));
  m.line = line;
  return SqlError(std::move(m), ErrorScope::Batch);
}
SqlError SizeTooLarge(int size, std::u16string_view column, int maximum, int32_t line) {
  return Syntax(131, 3,
                Format(u"The size (%s) given to the column '%s' exceeds the maximum allowed for any data type (%s).",
                       {Widen(std::to_string(size)), column, Widen(std::to_string(maximum))}),
                line);
}
SqlError InvalidLength(int length, int32_t line) {
  return Syntax(1001, 1,
                Format(u"Line %s: Length or precision specification %s is invalid.",
                       {Widen(std::to_string(line)), Widen(std::to_string(length))}),
                line);
}
SqlError InvalidScale(int64_t scale, int32_t line) {
  return Syntax(1002, 1,
                Format(u"Line %s: Specified scale %s is invalid.",
                       {Widen(std::to_string(line)), Widen(std::to_string(scale))}),
                line);
}
SqlError MustDeclareVariable(std::u16string_view name, int32_t line) {
  return Syntax(137, 2, Format(u"Must declare the scalar variable \"%s\".", {name}), line);
}
SqlError InvalidObjectName(std::u16string_view name) {
  return BatchError(208, 1, Format(u"Invalid object name '%s'.", {name}));
}
SqlError InvalidColumnName(std::u16string_view name) {
  return BatchError(207, 1, Format(u"Invalid column name '%s'.", {name}));
}
SqlError ObjectExists(std::u16string_view name) {
  return StatementError(2714, 6, Format(u"There is already an object named '%s' in the database.", {name}));
}
SqlError DuplicateColumn(std::u16string_view column, std::u16string_view table) {
  return StatementError(
      2705, 3,
      Format(u"Column names in each table must be unique. Column name '%s' in table '%s' specified more than once.",
             {column, table}));
}
SqlError MultipleIdentity(std::u16string_view table) {
  return StatementError(
      2744, 2,
      Format(u"Multiple identity columns specified for table '%s'. Only one identity column per table is allowed.",
             {table}));
}
SqlError IdentityType(std::u16string_view column) {
  return StatementError(2749, 2,
                        Format(u"Identity column '%s' must be of data type int, bigint, smallint, tinyint, or decimal "
                               u"or numeric with a scale of 0, and constrained to be nonnullable.",
                               {column}));
}
SqlError ZeroIdentityIncrement(std::u16string_view column) {
  return StatementError(2753, 1, Format(u"Identity column '%s' contains invalid INCREMENT.", {column}));
}
SqlError MultiplePrimaryKeys(std::u16string_view table) {
  return StatementError(8110, 1,
                        Format(u"Cannot add multiple PRIMARY KEY constraints to table '%s'.", {table}));
}
SqlError NullablePrimaryKey(std::u16string_view table) {
  return WithFollowUp(StatementError(8111, 1, Format(u"Cannot define PRIMARY KEY constraint on nullable column in "
                                                    u"table '%s'.",
                                                    {table})),
                      ConstraintNotCreated());
}
SqlError IdentityOverflow(std::u16string_view type) {
  return StatementError(8115, 1, Format(u"Arithmetic overflow error converting IDENTITY to data type %s.", {type}),
                        true);
}
SqlError DatabaseExists(std::u16string_view name) {
  return StatementError(1801, 3, Format(u"Database '%s' already exists. Choose a different database name.", {name}));
}
SqlError DatabaseMissing(std::u16string_view name) {
  return BatchError(911, 1,
                    Format(u"Database '%s' does not exist. Make sure that the name is entered correctly.", {name}));
}
Message LoginDatabaseMissing(std::u16string_view name) {
  return Make(4060, 11, 1, Format(u"Cannot open database \"%s\" requested by the login. The login failed.", {name}));
}
SqlError DatabaseFilesInaccessible(std::u16string_view name) {
  return SqlError(Make(945, 14, 2,
                       Format(u"Database '%s' cannot be opened due to inaccessible files or insufficient memory or disk "
                              u"space.  See the SQL Server errorlog for details.",
                              {name})),
                  ErrorScope::Batch);
}
SqlError FileExists(std::u16string_view path) {
  return WithFollowUp(StatementError(5170, 1,
                                     Format(u"Cannot create file '%s' because it already exists. Change the file "
                                            u"path or the file name, and retry the operation.",
                                            {path})),
                      CreateDatabaseFailed());
}
SqlError FileActivation(std::u16string_view path) {
  return WithFollowUp(StatementError(5105, 2,
                                     Format(u"A file activation error occurred. The physical file name '%s' may be "
                                            u"incorrect. Diagnose and correct additional errors, and retry the "
                                            u"operation.",
                                            {path})),
                      CreateDatabaseFailed());
}
SqlError CreateFileFailed(std::u16string_view osError, std::u16string_view path) {
  return WithFollowUp(StatementError(5123, 1,
                                     Format(u"CREATE FILE encountered operating system error %s while attempting to "
                                            u"open or create the physical file '%s'.",
                                            {osError, path})),
                      CreateDatabaseFailed());
}
SqlError DirectoryLookupFailed(std::u16string_view osError, std::u16string_view path) {
  return WithFollowUp(StatementError(5133, 1,
                                     Format(u"Directory lookup for the file \"%s\" failed with the operating system "
                                            u"error %s.",
                                            {path, osError})),
                      CreateDatabaseFailed());
}
SqlError CreateDatabaseInTransaction() {
  return StatementError(226, 6, u"CREATE DATABASE statement not allowed within multi-statement transaction.");
}
SqlError DropDatabaseInTransaction() {
  return StatementError(226, 6, u"DROP DATABASE statement not allowed within multi-statement transaction.");
}
SqlError CannotDropTable(std::u16string_view name) {
  return SqlError(Make(3701, 11, 5, Format(u"Cannot drop the table '%s', because it does not exist or you do not have permission.", {name})),
                  ErrorScope::Statement);
}
SqlError CannotDropDatabase(std::u16string_view name) {
  return SqlError(Make(3701, 11, 1, Format(u"Cannot drop the database '%s', because it does not exist or you do not have permission.", {name})),
                  ErrorScope::Statement);
}
SqlError DatabaseInUse(std::u16string_view name) {
  return StatementError(3702, 3, Format(u"Cannot drop database \"%s\" because it is currently in use.", {name}));
}
SqlError SystemDatabase(std::u16string_view name) {
  return StatementError(3708, 1, Format(u"Cannot drop the database '%s' because it is a system database.", {name}));
}
SqlError DataFileNotDeleted(std::u16string_view name, std::string_view file, std::string_view reason) {
  return StatementError(50000, 2,
                        Format(u"Cannot drop database \"%s\": its data file '%s' could not be deleted (%s). The "
                               u"database is unchanged.",
                               {name, Widen(std::string(file)), Widen(std::string(reason))}));
}
SqlError Truncation(std::u16string_view table, std::u16string_view column, std::u16string_view value) {
  return StatementError(
      2628, 1,
      Format(u"String or binary data would be truncated in table '%s', column '%s'. Truncated value: '%s'.",
             {table, column, value}),
      true);
}
SqlError NullNotAllowed(std::u16string_view column, std::u16string_view table, std::u16string_view operation) {
  return StatementError(
      515, 2,
      Format(u"Cannot insert the value NULL into column '%s', table '%s'; column does not allow nulls. %s fails.",
             {column, table, operation}),
      true);
}
SqlError ExplicitIdentity(std::u16string_view table) {
  return StatementError(
      544, 1,
      Format(u"Cannot insert explicit value for identity column in table '%s' when IDENTITY_INSERT is set to OFF.",
             {table}));
}
SqlError DuplicateKey(std::u16string_view kind, std::u16string_view constraint, std::u16string_view table,
                      std::u16string_view key) {
  SqlError error = StatementError(2627, 1,
                        Format(u"Violation of %s constraint '%s'. Cannot insert duplicate key in object "
                               u"'%s'. The duplicate key value is (%s).",
                               {kind, constraint, table, key}),
                        true);
  error.message.severity = 14;  // SQL Server files key violations under the user-correctable severity
  return error;
}
SqlError DuplicateIndexRow(std::u16string_view table, std::u16string_view index, std::u16string_view key) {
  SqlError error = StatementError(
      2601, 1,
      Format(u"Cannot insert duplicate key row in object '%s' with unique index '%s'. The duplicate key value is (%s).",
             {table, index, key}),
      true);
  error.message.severity = 14;
  return error;
}
SqlError DuplicateKeyAtCreation(std::u16string_view table, std::u16string_view index, std::u16string_view key,
                                bool constraint) {
  SqlError error = StatementError(
      1505, 1,
      Format(u"The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
             u"'%s' and the index name '%s'. The duplicate key value is (%s).",
             {table, index, key}),
      !constraint);
  if (constraint) error.followUp = ConstraintNotCreated();
  return error;
}
SqlError IndexExists(std::u16string_view index, std::u16string_view table) {
  return StatementError(
      1913, 1,
      Format(u"The operation failed because an index or statistics with name '%s' already exists on table '%s'.",
             {index, table}));
}
SqlError ConstraintNameExists(std::u16string_view name) { return ConstraintNotCreatedAfter(ObjectExists(name)); }
SqlError ConstraintNotCreatedAfter(SqlError error) { return WithFollowUp(std::move(error), ConstraintNotCreated()); }
SqlError IndexTableMissing(std::u16string_view table) {
  return StatementError(
      1088, 12,
      Format(u"Cannot find the object \"%s\" because it does not exist or you do not have permissions.", {table}));
}
SqlError IndexColumnMissing(std::u16string_view column) {
  return StatementError(1911, 1, Format(u"Column name '%s' does not exist in the target table or view.", {column}));
}
SqlError IndexKeyTypeInvalid(std::u16string_view column, std::u16string_view table) {
  return StatementError(
      1919, 1,
      Format(u"Column '%s' in table '%s' is of a type that is invalid for use as a key column in an index.",
             {column, table}));
}
SqlError IndexColumnRepeated(std::u16string_view column) {
  return StatementError(
      1909, 1,
      Format(u"Cannot use duplicate column names in index. Column name '%s' listed more than once.", {column}));
}
SqlError MoreColumnsThanValues() {
  return Syntax(109, 1,
                    u"There are more columns in the INSERT statement than values specified in the VALUES clause. The "
                    u"number of values in the VALUES clause must match the number of columns specified in the INSERT "
                    u"statement.");
}
SqlError FewerColumnsThanValues() {
  return Syntax(110, 1,
                    u"There are fewer columns in the INSERT statement than values specified in the VALUES clause. The "
                    u"number of values in the VALUES clause must match the number of columns specified in the INSERT "
                    u"statement.");
}
SqlError ValueCountMismatch() {
  return BatchError(213, 1,
                    u"Column name or number of supplied values does not match table definition.");
}
SqlError ConversionToNumber(std::u16string_view sourceType, std::u16string_view value, std::u16string_view target) {
  return BatchError(245, 1,
                    Format(u"Conversion failed when converting the %s value '%s' to data type %s.",
                           {sourceType, value, target}));
}
SqlError IntegerTextOverflow(std::u16string_view sourceType, std::u16string_view value) {
  return BatchError(248, 1, Format(u"The conversion of the %s value '%s' overflowed an int column.", {sourceType, value}));
}
SqlError ConversionError(std::u16string_view sourceType, std::u16string_view target) {
  return BatchError(8114, 5, Format(u"Error converting data type %s to %s.", {sourceType, target}));
}
SqlError DateConversion() {
  return BatchError(241, 1, u"Conversion failed when converting date and/or time from character string.");
}
SqlError DateOutOfRange(std::u16string_view sourceType) {
  return BatchError(242, 3,
                    Format(u"The conversion of a %s data type to a datetime data type resulted in an out-of-range "
                           u"value.",
                           {sourceType}));
}
SqlError ArithmeticOverflow(std::u16string_view target) {
  return BatchError(8115, 2, Format(u"Arithmetic overflow error converting expression to data type %s.", {target}));
}
SqlError ImplicitConversion(std::u16string_view from, std::u16string_view to) {
  return BatchError(257, 3,
                    Format(u"Implicit conversion from data type %s to %s is not allowed. Use the CONVERT function to "
                           u"run this query.",
                           {from, to}));
}
SqlError InvalidMinusOperand(std::u16string_view type) {
  return BatchError(8117, 1, Format(u"Operand data type %s is invalid for minus operator.", {type}));
}
SqlError UnknownProcedure(std::u16string_view name) {
  return StatementError(2812, 62, Format(u"Could not find stored procedure '%s'.", {name}));
}
SqlError TooManyArguments(std::u16string_view procedure) {
  return StatementError(8144, 2, Format(u"Procedure or function %s has too many arguments specified.", {procedure}));
}
SqlError ParameterNotSupplied(std::u16string_view definitions, std::u16string_view statement,
                              std::u16string_view parameter) {
  return StatementError(8178, 1,
                        Format(u"The parameterized query '(%s)%s' expects the parameter '%s', which was not supplied.",
                               {definitions, statement, parameter}));
}
SqlError StatementParameterType() {
  return StatementError(214, 2, u"Procedure expects parameter '@statement' of type 'ntext/nchar/nvarchar'.");
}
SqlError PreparedHandleMissing(int64_t handle) {
  return StatementError(8179, 4,
                        Format(u"Could not find prepared statement with handle %s.", {Widen(std::to_string(handle))}));
}
SqlError CommitWithoutBegin() {
  return StatementError(3902, 1, u"The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
}
SqlError RollbackWithoutBegin() {
  return StatementError(3903, 1, u"The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
}
SqlError UnknownFunction(std::u16string_view name, int32_t line) {
  return Syntax(195, 10, Format(u"'%s' is not a recognized built-in function name.", {name}), line);
}
SqlError FunctionRequiresArguments(std::u16string_view name, int count) {
  return Syntax(174, 1, Format(u"The %s function requires %s argument(s).", {name, Widen(std::to_string(count))}));
}
SqlError UnknownSchema(std::u16string_view schema) {
  return StatementError(2760, 1,
                        Format(u"The specified schema name \"%s\" either does not exist or you do not have "
                               u"permission to use it.",
                               {schema}));
}
SqlError KeyColumnMissing(std::u16string_view column) {
  return WithFollowUp(
      StatementError(1911, 1, Format(u"Column name '%s' does not exist in the target table or view.", {column})),
      ConstraintNotCreated());
}
SqlError InvalidKeyType(std::u16string_view column, std::u16string_view table) {
  return WithFollowUp(StatementError(1919, 1,
                                     Format(u"Column '%s' in table '%s' is of a type that is invalid for use as a key "
                                            u"column in an index.",
                                            {column, table})),
                      ConstraintNotCreated());
}
SqlError DuplicateInsertColumn(std::u16string_view column) {
  return BatchError(264, 1,
                    Format(u"The column name '%s' is specified more than once in the SET clause or column list of an "
                           u"INSERT. A column cannot be assigned more than one value in the same clause. Modify the "
                           u"clause to make sure that a column is updated only once. If this statement updates or "
                           u"inserts columns into a view, column aliasing can conceal the duplication in your code.",
                           {column}));
}
SqlError NotInGroupBy(std::u16string_view column) {
  return BatchError(8120, 1,
                    Format(u"Column '%s' is invalid in the select list because it is not contained in either an "
                           u"aggregate function or the GROUP BY clause.",
                           {column}));
}
SqlError ConstantInOrderBy(int position) {
  return BatchError(408, 1,
                    Format(u"A constant expression was encountered in the ORDER BY list, position %s.",
                           {Widen(std::to_string(position))}));
}
SqlError OrderByPositionOutOfRange(int64_t position) {
  return Syntax(108, 1,
                Format(u"The ORDER BY position number %s is out of range of the number of items in the select list.",
                       {Widen(std::to_string(position))}));
}
SqlError GroupByWithoutColumn() {
  return Syntax(164, 1, u"Each GROUP BY expression must contain at least one column that is not an outer reference.");
}
SqlError OrderByNotInDistinct() {
  return Syntax(145, 1, u"ORDER BY items must appear in the select list if SELECT DISTINCT is specified.");
}
SqlError OrderByNotInGroupBy(std::u16string_view table, std::u16string_view column) {
  return BatchError(8127, 1,
                    Format(u"Column \"%s.%s\" is invalid in the ORDER BY clause because it is not contained in "
                           u"either an aggregate function or the GROUP BY clause.",
                           {table, column}));
}
SqlError InvalidTopCount() {
  return Syntax(1060, 1,
                    u"The number of rows provided for a TOP or FETCH clauses row count parameter must be an "
                    u"integer.");
}
SqlError NotACondition(std::u16string_view near) {
  return Syntax(4145, 1,
                    Format(u"An expression of non-boolean type specified in a context where a condition is expected, "
                           u"near '%s'.",
                           {near}));
}
SqlError ConditionExpected() {
  return Syntax(4145, 1,
                u"An expression of non-boolean type specified in a context where a condition is expected.");
}
SqlError TableRequired() { return BatchError(263, 1, u"Must specify table to select from."); }
SqlError UnboundIdentifier(std::u16string_view name) {
  return BatchError(4104, 1, Format(u"The multi-part identifier \"%s\" could not be bound.", {name}));
}
SqlError AmbiguousColumnName(std::u16string_view name) {
  return BatchError(209, 1, Format(u"Ambiguous column name '%s'.", {name}));
}
SqlError DuplicateExposedNames(std::u16string_view first, std::u16string_view second) {
  return BatchError(1013, 1,
                    Format(u"The objects \"%s\" and \"%s\" in the FROM clause have duplicate exposed names. "
                           u"Use correlation names to distinguish them.",
                           {first, second}));
}
SqlError UnsupportedJoin(std::u16string_view reason) {
  return StatementError(50000, 1, Format(u"This server does not join %s.", {reason}));
}
SqlError UpdateIdentity(std::u16string_view column) {
  return BatchError(8102, 1, Format(u"Cannot update identity column '%s'.", {column}));
}
SqlError NotAParameter(std::u16string_view name, std::u16string_view procedure) {
  return StatementError(8145, 2, Format(u"%s is not a parameter for procedure %s.", {name, procedure}));
}
SqlError ProcedureExpects(std::u16string_view procedure, std::u16string_view parameter) {
  return StatementError(201, 4,
                        Format(u"Procedure or function '%s' expects parameter '%s', which was not supplied.",
                               {procedure, parameter}));
}
SqlError UnknownSetOption(std::u16string_view option, int32_t line) {
  return Syntax(195, 5, Format(u"'%s' is not a recognized SET option.", {option}), line);
}
SqlError UnsupportedDateFormat(std::u16string_view order) {
  return StatementError(2741, 1, Format(u"SET DATEFORMAT date order '%s' is invalid.", {order}));
}
SqlError UnsupportedLanguage(std::u16string_view language) {
  return StatementError(2740, 1,
                        Format(u"SET LANGUAGE failed because '%s' is not an official language name or a language "
                               u"alias on this SQL Server.",
                               {language}));
}
Message LanguageChanged(std::u16string_view language) {
  return Make(5703, 0, 1, Format(u"Changed language setting to %s.", {language}));
}
SqlError QualifierNotCurrentDatabase() {
  return StatementError(15250, 1,
                        u"The database name component of the object qualifier must be the name of the current "
                        u"database.");
}
Message DatabaseContextChanged(std::u16string_view name) {
  return Make(5701, 0, 2, Format(u"Changed database context to '%s'.", {name}));
}
SqlError InvalidCollation(std::u16string_view name) {
  return BatchError(448, 1, Format(u"Invalid collation '%s'.", {name}));
}
SqlError CollationConflict(std::u16string_view left, std::u16string_view right, std::u16string_view operation) {
  return BatchError(468, 9,
                    Format(u"Cannot resolve the collation conflict between \"%s\" and \"%s\" in the %s operation.",
                           {left, right, operation}));
}
SqlError CollateOnNonText(std::u16string_view type) {
  return BatchError(447, 1, Format(u"Expression type %s is invalid for COLLATE clause.", {type}));
}
SqlError InvalidRowCount() {
  return StatementError(507, 1, u"Invalid argument for SET ROWCOUNT. Must be a non-null non-negative integer.");
}
SqlError NoSuchDatabaseToDescribe(std::u16string_view name) {
  return StatementError(15010, 1,
                        Format(u"The database '%s' does not exist. Supply a valid database name. To see available "
                               u"databases, use sys.databases.",
                               {name}));
}
SqlError NameNotPermitted(std::u16string_view name, int32_t line) {
  return Syntax(128, 1,
                Format(u"The name \"%s\" is not permitted in this context. Valid expressions are constants, constant "
                       u"expressions, and (in some contexts) variables. Column names are not permitted.",
                       {name}),
                line);
}
SqlError DefaultOnIdentity(std::u16string_view table, std::u16string_view column) {
  return ConstraintNotCreatedAfter(StatementError(
      1754, 0,
      Format(u"Defaults cannot be created on columns with an IDENTITY attribute. Table '%s', column '%s'.",
             {table, column})));
}
SqlError DefaultOnInvalidColumn(std::u16string_view column, std::u16string_view table) {
  return ConstraintNotCreatedAfter(StatementError(
      1752, 0, Format(u"Column '%s' in table '%s' is invalid for creating a default constraint.", {column, table})));
}
SqlError SecondDefault(std::u16string_view column, std::u16string_view table) {
  return StatementError(
      8148, 0, Format(u"More than one column DEFAULT constraint specified for column '%s', table '%s'.", {column, table}));
}
SqlError ColumnHasDefault() {
  return ConstraintNotCreatedAfter(StatementError(1781, 0, u"Column already has a DEFAULT bound to it."));
}
SqlError NotAConstraint(std::u16string_view name) {
  return WithFollowUp(StatementError(3728, 1, Format(u"'%s' is not a constraint.", {name})),
                      Make(3727, 16, 0, u"Could not drop constraint. See previous errors."));
}
SqlError PrimaryKeyKept(std::u16string_view name) {
  return StatementError(50000, 1,
                        Format(u"Constraint '%s': this server drops no primary key; create the table anew instead.",
                               {name}));
}
SqlError NoSuchObjectForOperation(std::u16string_view name, std::u16string_view database) {
  return StatementError(
      15009, 1,
      Format(u"The object '%s' does not exist in database '%s' or is invalid for this operation.", {name, database}));
}
SqlError NoTextForObject(std::u16string_view name) {
  return StatementError(15197, 1, Format(u"There is no text for object '%s'.", {name}));
}
SqlError CatalogNotUpdatable() {
  return StatementError(259, 1, u"Ad hoc updates to system catalogs are not allowed.");
}
SqlError LockTimeout() { return StatementError(1222, 45, u"Lock request time out period exceeded."); }
SqlError TooManySelectItems() {
  return BatchError(1056, 1, u"The number of elements in the select list exceeds the maximum allowed number of 4096 "
                             u"elements.");
}
SqlError NotNullColumnOnRows(std::u16string_view column, std::u16string_view table) {
  return StatementError(4901, 1,
                        Format(u"ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT "
                               u"definition specified, or the column being added is an identity or timestamp column, or "
                               u"alternatively if none of the previous conditions are satisfied the table must be empty "
                               u"to allow addition of this column. Column '%s' cannot be added to non-empty table '%s' "
                               u"because it does not satisfy these conditions.",
                               {column, table}));
}
SqlError UnsupportedAddedColumn(std::u16string_view column) {
  return StatementError(50000, 1,
                        Format(u"Column '%s': this server adds no IDENTITY or PRIMARY KEY column to an existing table; "
                               u"create the table with it instead.",
                               {column}));
}
SqlError TooManyColumns(std::u16string_view column, std::u16string_view table) {
  return StatementError(1702, 1,
                        Format(u"CREATE TABLE failed because column '%s' in table '%s' exceeds the maximum of 4096 "
                               u"columns.",
                               {column, table}));
}
SqlError NestingLimit() {
  return SqlError(Make(217, 16, 1, u"Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."),
                  ErrorScope::CallChain);
}
SqlError StackLimit() {
  return SqlError(Make(8631, 17, 1,
                       u"Internal error: Server stack limit has been reached. Please look for potentially deep "
                       u"nesting in your query, and try to simplify it."),
                  ErrorScope::Batch);
}
SqlError Storage(std::string_view what) {
  return BatchError(50000, 1, Widen("The storage layer failed: " + std::string(what) + "."));
}

}  // namespace errors
}  // namespace quillmoor::server
