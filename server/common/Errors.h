// SQL Server's messages, by number, with their severities, states and texts.
//
// Executors raise them as SqlError; the session turns each into an Error (or
// Info) on the result sink and decides from its scope whether the rest of the
// batch still runs.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/common/Message.h"

namespace quillmoor::server {

// How far an error reaches: only the failing statement, or the rest of the
// batch as well (SQL Server aborts the batch on name-resolution and
// conversion errors, for instance), or the batch and every procedure call
// and EXEC of a text that led to it, with the open transaction rolled back
// (the nesting limit).
enum class ErrorScope { Statement, Batch, CallChain };

struct SqlError : std::runtime_error {
  SqlError(Message message, ErrorScope scope, std::optional<Message> followUp = std::nullopt);
  Message message;
  ErrorScope scope;
  // A second message SQL Server sends right after this one, such as "The
  // statement has been terminated." after a refused row.
  std::optional<Message> followUp;
};

namespace errors {

Message Make(int32_t number, uint8_t severity, uint8_t state, std::u16string text);

SqlError IncorrectSyntax(std::u16string_view near, int32_t line);      // 102
SqlError IncorrectSyntaxKeyword(std::u16string_view keyword, int32_t line);  // 156
SqlError UnclosedQuotation(std::u16string_view rest, int32_t line);     // 105
SqlError MissingEndComment(int32_t line);                               // 113
SqlError IdentifierTooLong(std::u16string_view start, int32_t line);    // 103
SqlError NestedTooDeeply(int32_t line);                                 // 191
SqlError MissingDataType(std::u16string_view column, int32_t line);     // 173
SqlError EmptyName(int32_t line);                                       // 1038
SqlError UnknownDataType(int columnNumber, std::u16string_view type, int32_t line);  // 2715
SqlError SizeTooLarge(int size, std::u16string_view column, int maximum, int32_t line);  // 131
SqlError InvalidLength(int length, int32_t line);                       // 1001
SqlError InvalidScale(int64_t scale, int32_t line);                     // 1002
SqlError MustDeclareVariable(std::u16string_view name, int32_t line);   // 137
SqlError InvalidObjectName(std::u16string_view name);                   // 208
SqlError InvalidColumnName(std::u16string_view name);                   // 207
SqlError ObjectExists(std::u16string_view name);                        // 2714
SqlError DuplicateColumn(std::u16string_view column, std::u16string_view table);  // 2705
SqlError MultipleIdentity(std::u16string_view table);                   // 2744
SqlError IdentityType(std::u16string_view column);                      // 2749
SqlError IdentityOverflow(std::u16string_view type);                    // 8115
SqlError ZeroIdentityIncrement(std::u16string_view column);             // 2753
SqlError MultiplePrimaryKeys(std::u16string_view table);                // 8110
SqlError NullablePrimaryKey(std::u16string_view table);                 // 8111
SqlError DatabaseExists(std::u16string_view name);                      // 1801
SqlError DatabaseMissing(std::u16string_view name);                     // 911
SqlError DatabaseFilesInaccessible(std::u16string_view name);           // 945
Message LoginDatabaseMissing(std::u16string_view name);                 // 4060
SqlError FileExists(std::u16string_view path);                          // 5170 + 1802
SqlError FileActivation(std::u16string_view path);                      // 5105 + 1802
SqlError CreateFileFailed(std::u16string_view osError, std::u16string_view path);  // 5123 + 1802
SqlError DirectoryLookupFailed(std::u16string_view osError, std::u16string_view path);  // 5133 + 1802
SqlError CreateDatabaseInTransaction();                                 // 226
SqlError DropDatabaseInTransaction();                                   // 226
SqlError CannotDropTable(std::u16string_view name);                     // 3701
SqlError CannotDropDatabase(std::u16string_view name);                  // 3701
SqlError DatabaseInUse(std::u16string_view name);                       // 3702
SqlError SystemDatabase(std::u16string_view name);                      // 3708
// The data file of a database being dropped could not be deleted; the database stays.
SqlError DataFileNotDeleted(std::u16string_view name, std::string_view file, std::string_view reason);  // 50000
SqlError Truncation(std::u16string_view table, std::u16string_view column, std::u16string_view value);  // 2628
// operation: the statement refused, INSERT or UPDATE.
SqlError NullNotAllowed(std::u16string_view column, std::u16string_view table,
                        std::u16string_view operation = u"INSERT");  // 515
SqlError ExplicitIdentity(std::u16string_view table);                   // 544
// 2627: kind is PRIMARY KEY or UNIQUE KEY
SqlError DuplicateKey(std::u16string_view kind, std::u16string_view constraint, std::u16string_view table,
                      std::u16string_view key);
SqlError DuplicateIndexRow(std::u16string_view table, std::u16string_view index, std::u16string_view key);  // 2601
// 1505: stored rows already hold the key twice; a constraint's adds 1750, an index's 3621
SqlError DuplicateKeyAtCreation(std::u16string_view table, std::u16string_view index, std::u16string_view key,
                                bool constraint);
SqlError IndexExists(std::u16string_view index, std::u16string_view table);           // 1913
SqlError ConstraintNameExists(std::u16string_view name);                               // 2714, 1750
SqlError ConstraintNotCreatedAfter(SqlError error);  // the error, then 1750
SqlError IndexTableMissing(std::u16string_view table);                                 // 1088
SqlError IndexColumnMissing(std::u16string_view column);                               // 1911
SqlError IndexKeyTypeInvalid(std::u16string_view column, std::u16string_view table);  // 1919
SqlError IndexColumnRepeated(std::u16string_view column);                              // 1909
SqlError MoreColumnsThanValues();                                       // 109
SqlError FewerColumnsThanValues();                                      // 110
SqlError ValueCountMismatch();                                          // 213
SqlError ConversionToNumber(std::u16string_view sourceType, std::u16string_view value, std::u16string_view target);  // 245
SqlError IntegerTextOverflow(std::u16string_view sourceType, std::u16string_view value);  // 248
SqlError ConversionError(std::u16string_view sourceType, std::u16string_view target);      // 8114
SqlError DateConversion();                                              // 241
SqlError DateOutOfRange(std::u16string_view sourceType);                // 242
SqlError ArithmeticOverflow(std::u16string_view target);                // 8115
SqlError ImplicitConversion(std::u16string_view from, std::u16string_view to);  // 257
SqlError InvalidMinusOperand(std::u16string_view type);                 // 8117
SqlError UnknownProcedure(std::u16string_view name);                    // 2812
SqlError TooManyArguments(std::u16string_view procedure);               // 8144
// The query is quoted as "(definitions)statement".
SqlError ParameterNotSupplied(std::u16string_view definitions, std::u16string_view statement,
                              std::u16string_view parameter);  // 8178
SqlError StatementParameterType();                                      // 214
SqlError PreparedHandleMissing(int64_t handle);                         // 8179
SqlError CommitWithoutBegin();                                          // 3902
SqlError RollbackWithoutBegin();                                        // 3903
SqlError UnknownFunction(std::u16string_view name, int32_t line);       // 195
SqlError FunctionRequiresArguments(std::u16string_view name, int count);  // 174
SqlError UnknownSchema(std::u16string_view schema);                     // 2760
SqlError KeyColumnMissing(std::u16string_view column);                  // 1911 + 1750
SqlError InvalidKeyType(std::u16string_view column, std::u16string_view table);  // 1919 + 1750
SqlError DuplicateInsertColumn(std::u16string_view column);             // 264
SqlError NotInGroupBy(std::u16string_view column);                      // 8120
SqlError ConstantInOrderBy(int position);                               // 408
SqlError OrderByPositionOutOfRange(int64_t position);                   // 108
SqlError GroupByWithoutColumn();                                        // 164
SqlError OrderByNotInDistinct();                                        // 145
SqlError OrderByNotInGroupBy(std::u16string_view table, std::u16string_view column);  // 8127
SqlError InvalidTopCount();                                             // 1060
SqlError NotACondition(std::u16string_view near);                       // 4145
SqlError ConditionExpected();                                           // 4145, without the text near it
SqlError TableRequired();                                               // 263
SqlError UnboundIdentifier(std::u16string_view name);                   // 4104
SqlError AmbiguousColumnName(std::u16string_view name);                 // 209
SqlError DuplicateExposedNames(std::u16string_view first, std::u16string_view second);  // 1013
// 50000: a join this server does not run (tables of two databases; an outer
// join on a condition SQLite cannot test).
SqlError UnsupportedJoin(std::u16string_view reason);
SqlError UpdateIdentity(std::u16string_view column);                    // 8102
SqlError NotAParameter(std::u16string_view name, std::u16string_view procedure);  // 8145
SqlError ProcedureExpects(std::u16string_view procedure, std::u16string_view parameter);  // 201
SqlError UnknownSetOption(std::u16string_view option, int32_t line);    // 195
SqlError UnsupportedDateFormat(std::u16string_view order);              // 2741
SqlError UnsupportedLanguage(std::u16string_view language);             // 2740
Message LanguageChanged(std::u16string_view language);                  // 5703
SqlError QualifierNotCurrentDatabase();                                 // 15250
Message DatabaseContextChanged(std::u16string_view name);               // 5701
SqlError LockTimeout();                                                 // 1222
SqlError InvalidRowCount();                                             // 507
SqlError InvalidCollation(std::u16string_view name);                    // 448
// operation: "equal to", "less than", ... as SQL Server names the operator.
SqlError CollationConflict(std::u16string_view left, std::u16string_view right,
                           std::u16string_view operation);  // 468
SqlError CollateOnNonText(std::u16string_view type);                    // 447
SqlError TooManySelectItems();                                          // 1056
SqlError TooManyColumns(std::u16string_view column, std::u16string_view table);  // 1702
SqlError NotNullColumnOnRows(std::u16string_view column, std::u16string_view table);  // 4901
SqlError UnsupportedAddedColumn(std::u16string_view column);            // 50000: IDENTITY or PRIMARY KEY by ALTER TABLE
SqlError NestingLimit();                                                // 217
SqlError StackLimit();                                                  // 8631
SqlError NoSuchDatabaseToDescribe(std::u16string_view name);          // 15010
SqlError NameNotPermitted(std::u16string_view name, int32_t line);    // 128
SqlError DefaultOnIdentity(std::u16string_view table, std::u16string_view column);  // 1754
SqlError DefaultOnInvalidColumn(std::u16string_view column, std::u16string_view table);  // 1752
SqlError SecondDefault(std::u16string_view column, std::u16string_view table);  // 8148
SqlError ColumnHasDefault();                                            // 1781
SqlError NotAConstraint(std::u16string_view name);                     // 3728, then 3727
SqlError PrimaryKeyKept(std::u16string_view name);                     // 50000: no key is dropped here
SqlError NoSuchObjectForOperation(std::u16string_view name, std::u16string_view database);  // 15009
SqlError NoTextForObject(std::u16string_view name);                    // 15197
SqlError CatalogNotUpdatable();                                         // 259
SqlError Storage(std::string_view what);                                // 50000: an unexpected storage failure

}  // namespace errors
}  // namespace quillmoor::server
