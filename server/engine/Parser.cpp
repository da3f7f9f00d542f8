#include "server/engine/Parser.h"

#include <cmath>
#include <cstdlib>
#include <deque>

#include "server/common/Errors.h"
#include "server/engine/Decimal.h"
#include "server/engine/Lexer.h"
#include "server/engine/StackRoom.h"
#include "server/common/Text.h"
#include "server/engine/TypeFacts.h"

namespace quillmoor::server {

namespace {

// Words SQL Server reserves: they cannot name anything unless delimited, and
// an unexpected one is reported as "near the keyword".
bool IsReserved(std::u16string_view folded) {
  static constexpr std::u16string_view kReserved[] = {
      u"add",        u"all",        u"alter",     u"and",        u"any",       u"as",          u"asc",
      u"begin",      u"between",    u"by",        u"case",       u"check",     u"close",       u"clustered",  u"collate",
      u"column",
      u"commit",     u"constraint", u"create",    u"cross",      u"current_timestamp", u"database",  u"declare",
      u"default",
      u"delete",     u"desc",       u"distinct",  u"drop",       u"else",      u"end",         u"exec",
      u"execute",    u"exists",     u"foreign",   u"from",       u"full",      u"function",    u"group",
      u"having",     u"identity",   u"if",        u"in",         u"index",     u"inner",       u"insert",
      u"into",       u"is",         u"join",      u"key",        u"left",      u"like",        u"not",
      u"nonclustered", u"null",     u"of",         u"off",       u"on",         u"or",        u"order",       u"primary",
      u"print",      u"proc",       u"procedure", u"references", u"return",    u"right",       u"rollback",
      u"select",     u"set",        u"table",     u"then",       u"top",       u"tran",        u"transaction",
      u"truncate",   u"union",      u"unique",
      u"update",     u"use",        u"values",    u"when",       u"where",     u"while",       u"with"};
  for (std::u16string_view word : kReserved)
    if (word == folded) return true;
  return false;
}

class Parser {
 public:
  Parser(std::u16string_view text, const ParseOptions& options) : lexer_(text, options.quotedIdentifier) {}

  std::vector<Statement> Batch() {
    std::vector<Statement> statements;
    bool first = true;
    while (true) {
      while (IsSymbol(Peek(), u";")) Take();
      if (Peek().kind == TokenKind::End) break;
      statements.push_back(StatementAt(first));
      first = false;
    }
    return statements;
  }

  // A column default as kept in the catalogue: one operand, nothing after it.
  Expr StoredDefault() {
    Expr value = Additive();
    if (Peek().kind != TokenKind::End) Unexpected();
    return value;
  }

  std::vector<ParameterDefinition> ParameterList() {
    std::vector<ParameterDefinition> list;
    if (Peek().kind == TokenKind::End) return list;
    do {
      if (Peek().kind != TokenKind::Variable) Unexpected();
      ParameterDefinition definition;
      definition.name = Take().text;
      TakeWord(u"as");
      definition.type = Type(u"@" + definition.name, static_cast<int>(list.size()) + 1);
      if (TakeWord(u"output") || TakeWord(u"out")) definition.output = true;
      list.push_back(std::move(definition));
    } while (TakeSymbol(u","));
    if (Peek().kind != TokenKind::End) Unexpected();
    return list;
  }

 private:
  // ---- token access -------------------------------------------------------

  // Nesting (parentheses, NOT, unary signs, IF) goes as deep as the stack
  // allows, and beyond that is SQL Server's "nested too deeply".
  static void CheckDepth(int32_t line) {
    if (StackNearlyExhausted()) throw SqlError(Msg::NestedTooDeeply).AtLine(line);
  }


  const Token& Peek(size_t ahead = 0) {
    while (lookahead_.size() <= ahead) lookahead_.push_back(lexer_.Next());
    return lookahead_[ahead];
  }

  Token Take() {
    Peek();
    Token token = std::move(lookahead_.front());
    lookahead_.pop_front();
    lastRaw_ = std::u16string(token.raw);
    lastLine_ = token.line;
    return token;
  }

  static bool IsSymbol(const Token& t, std::u16string_view s) { return t.kind == TokenKind::Symbol && t.text == s; }
  static bool IsWord(const Token& t, std::u16string_view folded) {
    return t.kind == TokenKind::Word && EqualsIgnoreCase(t.text, folded);
  }

  bool TakeWord(std::u16string_view folded) {
    if (!IsWord(Peek(), folded)) return false;
    Take();
    return true;
  }
  bool TakeSymbol(std::u16string_view s) {
    if (!IsSymbol(Peek(), s)) return false;
    Take();
    return true;
  }

  // The error SQL Server gives for the token it did not expect; at the end of
  // the batch it names the last token read.
  [[noreturn]] void Unexpected() {
    const Token& t = Peek();
    if (t.kind == TokenKind::End) throw SqlError(Msg::IncorrectSyntax, lastRaw_).AtLine(lastLine_);
    if (t.kind == TokenKind::Word && IsReserved(FoldCase(t.text)))
      throw SqlError(Msg::IncorrectSyntaxKeyword, t.text).AtLine(t.line);
    if (t.kind == TokenKind::String || t.kind == TokenKind::NString || t.kind == TokenKind::QuotedName ||
        t.kind == TokenKind::BracketName)
      throw SqlError(Msg::IncorrectSyntax, t.text).AtLine(t.line);
    throw SqlError(Msg::IncorrectSyntax, t.raw).AtLine(t.line);
  }

  void ExpectWord(std::u16string_view folded) {
    if (!TakeWord(folded)) Unexpected();
  }
  void ExpectSymbol(std::u16string_view s) {
    if (!TakeSymbol(s)) Unexpected();
  }

  // A name: a regular identifier that is no reserved word, or a delimited one.
  bool PeekIsName(size_t ahead = 0) {
    const Token& t = Peek(ahead);
    if (t.kind == TokenKind::QuotedName || t.kind == TokenKind::BracketName) return true;
    return t.kind == TokenKind::Word && !IsReserved(FoldCase(t.text));
  }

  std::u16string Name() {
    if (!PeekIsName()) Unexpected();
    return Take().text;
  }

  // A name that defines something: it must not be empty ("" or []).
  std::u16string DefiningName() {
    int32_t line = Peek().line;
    std::u16string name = Name();
    if (name.empty()) throw SqlError(Msg::EmptyName).AtLine(line);
    return name;
  }

  ObjectName ObjectNameAt() {
    std::vector<std::u16string> parts;
    int32_t line = Peek().line;
    parts.push_back(Name());
    while (IsSymbol(Peek(), u".") && parts.size() < 3) {
      Take();
      // database..table leaves the schema out.
      if (IsSymbol(Peek(), u".")) {
        parts.push_back(u"");
        continue;
      }
      parts.push_back(Name());
    }
    if (parts.back().empty()) throw SqlError(Msg::EmptyName).AtLine(line);
    ObjectName name;
    name.name = parts.back();
    if (parts.size() >= 2) name.schema = parts[parts.size() - 2];
    if (parts.size() == 3) name.database = parts[0];
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) name.written += u'.';
      name.written += parts[i];
    }
    return name;
  }

  // The value of the Integer token next in line, taken.
  int64_t TakeInteger() {
    Token t = Take();
    int64_t value = 0;
    for (char16_t c : t.text)
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - u'0', &value))
        throw SqlError(Msg::ArithmeticOverflow, u"bigint");
    return value;
  }

  int64_t IntegerLiteral() {
    bool negative = TakeSymbol(u"-");
    if (!negative) TakeSymbol(u"+");
    if (Peek().kind != TokenKind::Integer) Unexpected();
    int64_t value = TakeInteger();
    return negative ? -value : value;
  }

  // ---- statements ---------------------------------------------------------

  Statement StatementAt(bool firstInBatch) {
    Statement statement;
    statement.line = Peek().line;
    const Token& t = Peek();
    if (IsWord(t, u"create")) {
      Take();
      if (TakeWord(u"database"))
        statement.body = CreateDatabase();
      else if (TakeWord(u"table"))
        statement.body = CreateTable();
      else
        statement.body = CreateIndex();
    } else if (IsWord(t, u"drop")) {
      Take();
      statement.body = Drop();
    } else if (IsWord(t, u"use")) {
      Take();
      UseStatement use;
      int32_t line = Peek().line;
      use.database = Name();
      if (use.database.empty()) throw SqlError(Msg::EmptyName).AtLine(line);
      statement.body = use;
    } else if (IsWord(t, u"insert")) {
      Take();
      statement.body = Insert();
    } else if (IsWord(t, u"select")) {
      Take();
      statement.body = Select();
    } else if (IsWord(t, u"delete")) {
      Take();
      statement.body = Delete();
    } else if (IsWord(t, u"update")) {
      Take();
      statement.body = Update();
    } else if (IsWord(t, u"set") && Peek(1).kind == TokenKind::Variable) {
      Take();
      SetVariableStatement set;
      set.name = Take().text;
      ExpectSymbol(u"=");
      set.value = Expression();
      statement.body = std::move(set);
    } else if (IsWord(t, u"set")) {
      Take();
      statement.body = Set();
    } else if (IsWord(t, u"begin")) {
      Take();
      if (TakeWord(u"tran") || TakeWord(u"transaction")) {
        TransactionName();
        statement.body = TransactionStatement{TransactionStatement::Kind::Begin};
      } else {
        statement.body = Block();
      }
    } else if (IsWord(t, u"commit") || IsWord(t, u"rollback")) {
      bool commit = IsWord(t, u"commit");
      Take();
      if (TakeWord(u"tran") || TakeWord(u"transaction")) TransactionName();
      else TakeWord(u"work");
      statement.body = TransactionStatement{commit ? TransactionStatement::Kind::Commit
                                                   : TransactionStatement::Kind::Rollback};
    } else if (IsWord(t, u"if")) {
      Take();
      statement.body = If();
    } else if (IsWord(t, u"exec") || IsWord(t, u"execute")) {
      Take();
      statement.body = Execute();
    } else if (IsWord(t, u"declare")) {
      Take();
      statement.body = Declare();
    } else if (IsWord(t, u"print")) {
      Take();
      statement.body = PrintStatement{Expression()};
    } else if (IsWord(t, u"alter") && IsWord(Peek(1), u"table")) {
      Take();
      Take();
      statement.body = AlterTable();
    } else if (IsWord(t, u"truncate") && IsWord(Peek(1), u"table")) {
      Take();
      Take();
      statement.body = TruncateStatement{ObjectNameAt()};
    } else if (firstInBatch && PeekIsName()) {
      // A procedure may be called without EXEC as the first statement of a batch.
      statement.body = Execute();
    } else {
      Unexpected();
    }
    return statement;
  }

  // After BEGIN: statements up to END; an empty block is a syntax error, as in SQL Server.
  BlockStatement Block() {
    CheckDepth(Peek().line);
    BlockStatement block;
    while (true) {
      while (IsSymbol(Peek(), u";")) Take();
      if (!block.statements.empty() && TakeWord(u"end")) return block;
      if (Peek().kind == TokenKind::End || IsWord(Peek(), u"end")) Unexpected();
      block.statements.push_back(StatementAt(false));
    }
  }

  // IF condition statement [ELSE statement], as clients send
  // "IF @@TRANCOUNT > 0 COMMIT TRAN".
  IfStatement If() {
    CheckDepth(Peek().line);
    IfStatement s;
    s.condition = Expression();
    while (IsSymbol(Peek(), u";")) Take();
    s.then.push_back(StatementAt(false));
    while (IsSymbol(Peek(), u";") && IsWord(Peek(1), u"else")) Take();
    if (TakeWord(u"else")) s.otherwise.push_back(StatementAt(false));
    return s;
  }

  // ALTER TABLE name ADD column definition [, ...]; constraints go with
  // the column as in CREATE TABLE.
  // ALTER TABLE name ADD ... | DROP CONSTRAINT [IF EXISTS] name [, name ...]
  StatementBody AlterTable() {
    ObjectName table = ObjectNameAt();
    if (!TakeWord(u"drop")) return AlterTableAdd(std::move(table));
    ExpectWord(u"constraint");
    AlterTableDropConstraintStatement s;
    s.table = std::move(table);
    if (IsWord(Peek(), u"if") && IsWord(Peek(1), u"exists")) {
      Take();
      Take();
      s.ifExists = true;
    }
    do s.constraints.push_back(Name());
    while (TakeSymbol(u","));
    return s;
  }

  AlterTableAddStatement AlterTableAdd(ObjectName table) {
    AlterTableAddStatement s;
    s.table = std::move(table);
    ExpectWord(u"add");
    CreateTableStatement scratch;
    do {
      bool named = IsWord(Peek(), u"constraint") && IsWord(Peek(2), u"default");
      if (named || IsWord(Peek(), u"default")) {
        std::u16string name;
        if (named) {
          Take();
          name = DefiningName();
        }
        ExpectWord(u"default");
        DefaultForColumnDefinition d{Default(std::move(name)), {}};
        ExpectWord(u"for");
        d.column = Name();
        s.defaults.push_back(std::move(d));
      } else {
        s.columns.push_back(Column(static_cast<int>(s.columns.size()) + 1, scratch));
      }
    } while (TakeSymbol(u","));
    if (!scratch.primaryKeys.empty() || !scratch.constraintName.empty())
      throw SqlError(Msg::MultiplePrimaryKeys, s.table.name);
    s.uniques = std::move(scratch.uniques);
    return s;
  }

  // DECLARE @a [AS] type [= expr] [, ...]
  DeclareStatement Declare() {
    DeclareStatement s;
    do {
      if (Peek().kind != TokenKind::Variable) Unexpected();
      VariableDeclaration variable;
      variable.line = Peek().line;
      variable.name = Take().text;
      TakeWord(u"as");
      variable.type = Type(u"@" + variable.name, static_cast<int>(s.variables.size()) + 1);
      if (TakeSymbol(u"=")) variable.initial = Expression();
      s.variables.push_back(std::move(variable));
    } while (TakeSymbol(u","));
    return s;
  }

  // DROP TABLE | DATABASE [IF EXISTS] name [, name ...]
  StatementBody Drop() {
    bool table = TakeWord(u"table");
    if (!table && !TakeWord(u"database")) Unexpected();
    bool ifExists = IsWord(Peek(), u"if") && IsWord(Peek(1), u"exists");
    if (ifExists) {
      Take();
      Take();
    }
    if (table) {
      DropTableStatement s{ifExists, {}};
      do s.tables.push_back(ObjectNameAt());
      while (TakeSymbol(u","));
      return s;
    }
    DropDatabaseStatement s{ifExists, {}};
    do s.databases.push_back(DefiningName());
    while (TakeSymbol(u","));
    return s;
  }

  void TransactionName() {
    if (PeekIsName() || Peek().kind == TokenKind::Variable) Take();
  }

  // SIZE = n [KB | MB | GB | TB]; the unit defaults to megabytes.
  int64_t Size() {
    int64_t amount = IntegerLiteral();
    int64_t unit = 1024 * 1024;
    if (TakeWord(u"kb")) unit = 1024;
    else if (TakeWord(u"mb")) unit = 1024 * 1024;
    else if (TakeWord(u"gb")) unit = int64_t{1024} * 1024 * 1024;
    else if (TakeWord(u"tb")) unit = int64_t{1024} * 1024 * 1024 * 1024;
    if (amount < 0 || amount > INT64_MAX / unit) throw SqlError(Msg::ArithmeticOverflow, u"int");
    return amount * unit;
  }

  CreateDatabaseStatement CreateDatabase() {
    CreateDatabaseStatement s;
    s.name = DefiningName();
    if (TakeWord(u"on")) Files(s);
    if (TakeWord(u"collate")) s.collation = Name();
    return s;
  }

  // ON [PRIMARY] (NAME = ..., FILENAME = ..., SIZE = ...)
  void Files(CreateDatabaseStatement& s) {
    TakeWord(u"primary");
    ExpectSymbol(u"(");
    bool any = false;
    do {
      if (TakeWord(u"name")) {
        // The logical file name is read past: a database here has one file.
        ExpectSymbol(u"=");
        const Token& v = Peek();
        if (v.kind == TokenKind::String || v.kind == TokenKind::NString) Take();
        else Name();
      } else if (TakeWord(u"filename")) {
        ExpectSymbol(u"=");
        const Token& v = Peek();
        // The path may be written as a string or, as clients often do, in
        // double quotation marks.
        if (v.kind == TokenKind::String || v.kind == TokenKind::NString || v.kind == TokenKind::QuotedName)
          s.fileName = Take().text;
        else
          Unexpected();
      } else if (TakeWord(u"size")) {
        ExpectSymbol(u"=");
        s.sizeBytes = Size();
      } else {
        Unexpected();
      }
      any = true;
    } while (TakeSymbol(u","));
    ExpectSymbol(u")");
    if (!any) Unexpected();
  }

  // A declared type. An alias (sysname) that is NOT NULL unless the column
  // says otherwise sets *notNull.
  TypeDecl Type(const std::u16string& column, int columnNumber, bool* notNull = nullptr) {
    int32_t line = Peek().line;
    if (!PeekIsName()) throw SqlError(Msg::MissingDataType, column).AtLine(line);
    std::u16string name = Take().text;
    if (const TypeAlias* alias = FindTypeAlias(name)) {
      if (notNull) *notNull = alias->notNull;
      return alias->type;
    }
    const TypeFacts* facts = FindTypeByName(name);
    if (!facts) throw SqlError(Msg::UnknownDataType, columnNumber, name).AtLine(line);
    TypeDecl type;
    type.type = facts->type;
    type.scale = 0;
    switch (facts->sizing) {
      case Sizing::Fixed:
        type.scale = static_cast<uint8_t>(facts->defaultSize);
        break;
      case Sizing::UnicodeLength:
      case Sizing::ByteLength:
        type.length = DeclaredLength(*facts, column, line);
        break;
      case Sizing::FractionScale:
        type.scale = static_cast<uint8_t>(facts->defaultSize);
        if (TakeSymbol(u"(")) {
          int64_t scale = IntegerLiteral();
          if (scale < 0 || scale > facts->largestSize) throw SqlError(Msg::InvalidScale, line, scale).AtLine(line);
          type.scale = static_cast<uint8_t>(scale);
          ExpectSymbol(u")");
        }
        break;
      case Sizing::PrecisionScale:
        DeclaredPrecision(*facts, type, columnNumber, line);
        break;
      case Sizing::Mantissa:
        // FLOAT(1..24) is REAL, FLOAT(25..53) FLOAT.
        if (TakeSymbol(u"(")) {
          int64_t bits = IntegerLiteral();
          if (bits < 1)
            throw SqlError(Msg::InvalidLength, line, static_cast<int>(std::max<int64_t>(bits, INT32_MIN))).AtLine(line);
          if (bits > facts->largestSize)
            throw SqlError(Msg::PrecisionTooLarge, columnNumber, bits, facts->largestSize).AtLine(line);
          if (bits <= 24) type.type = SqlType::Real;
          ExpectSymbol(u")");
        }
        break;
    }
    return type;
  }

  // (n) or (MAX) after a text or binary type; its default without one.
  int32_t DeclaredLength(const TypeFacts& facts, const std::u16string& column, int32_t line) {
    if (!TakeSymbol(u"(")) return facts.defaultSize;
    int32_t value;
    if (facts.allowsMax && TakeWord(u"max")) {
      value = -1;
    } else {
      int64_t n = IntegerLiteral();
      if (n <= 0) throw SqlError(Msg::InvalidLength, line, static_cast<int>(n)).AtLine(line);
      if (n > facts.largestSize)
        throw SqlError(Msg::SizeTooLarge, n > INT32_MAX ? INT32_MAX : static_cast<int>(n), column, facts.largestSize)
            .AtLine(line);
      value = static_cast<int32_t>(n);
    }
    ExpectSymbol(u")");
    return value;
  }

  // DECIMAL[(p[, s])]: 18 and 0 when left out, 1 <= p <= 38, s <= p.
  void DeclaredPrecision(const TypeFacts& facts, TypeDecl& type, int columnNumber, int32_t line) {
    type.length = facts.defaultSize;
    if (!TakeSymbol(u"(")) return;
    int64_t precision = IntegerLiteral();
    int64_t scale = 0;
    if (TakeSymbol(u",")) scale = IntegerLiteral();
    ExpectSymbol(u")");
    if (precision < 1)
      throw SqlError(Msg::InvalidLength, line, static_cast<int>(std::max<int64_t>(precision, INT32_MIN))).AtLine(line);
    if (precision > facts.largestSize)
      throw SqlError(Msg::PrecisionTooLarge, columnNumber, precision, facts.largestSize).AtLine(line);
    if (scale > precision) throw SqlError(Msg::ScaleAbovePrecision, columnNumber, scale, precision).AtLine(line);
    type.length = static_cast<int32_t>(precision);
    type.scale = static_cast<uint8_t>(scale);
  }

  // PRIMARY KEY's optional CLUSTERED or NONCLUSTERED, which changes nothing here.
  void SkipClustering() {
    if (!TakeWord(u"clustered")) TakeWord(u"nonclustered");
  }

  // [CONSTRAINT name] PRIMARY KEY [CLUSTERED | NONCLUSTERED] (columns)
  std::vector<std::u16string> KeyColumns() {
    SkipClustering();
    ExpectSymbol(u"(");
    std::vector<std::u16string> columns;
    do {
      columns.push_back(Name());
      if (!TakeWord(u"asc")) TakeWord(u"desc");
    } while (TakeSymbol(u","));
    ExpectSymbol(u")");
    return columns;
  }

  // After [CONSTRAINT name] DEFAULT: the value, an operand (so that NOT NULL
  // may follow it), then WITH VALUES for ALTER TABLE ADD.
  DefaultDefinition Default(std::u16string name) {
    DefaultDefinition d;
    d.name = std::move(name);
    d.value = Additive();
    if (IsWord(Peek(), u"with") && IsWord(Peek(1), u"values")) {
      Take();
      Take();
      d.withValues = true;
    }
    return d;
  }

  ColumnDefinition Column(int columnNumber, CreateTableStatement& table) {
    ColumnDefinition c;
    c.name = DefiningName();
    if (IsSymbol(Peek(), u",") || IsSymbol(Peek(), u")") || Peek().kind == TokenKind::End ||
        (Peek().kind == TokenKind::Word && IsReserved(FoldCase(Peek().text))))
      throw SqlError(Msg::MissingDataType, c.name).AtLine(Peek().kind == TokenKind::End ? lastLine_ : Peek().line);
    bool notNull = false;
    c.type = Type(c.name, columnNumber, &notNull);
    if (notNull) c.nullable = false;
    while (true) {
      if (TakeWord(u"identity")) {
        c.identity = true;
        if (TakeSymbol(u"(")) {
          c.seed = IntegerLiteral();
          ExpectSymbol(u",");
          c.increment = IntegerLiteral();
          ExpectSymbol(u")");
        }
      } else if (TakeWord(u"null")) {
        c.nullable = true;
      } else if (IsWord(Peek(), u"not") && IsWord(Peek(1), u"null")) {
        Take();
        Take();
        c.nullable = false;
      } else if (TakeWord(u"constraint")) {
        std::u16string name = DefiningName();
        if (TakeWord(u"unique")) {
          SkipClustering();
          table.uniques.push_back({name, {c.name}});
          continue;
        }
        if (TakeWord(u"default")) {
          c.defaults.push_back(Default(name));
          continue;
        }
        table.constraintName = name;
        ExpectWord(u"primary");
        ExpectWord(u"key");
        SkipClustering();
        c.primaryKey = true;
      } else if (TakeWord(u"unique")) {
        SkipClustering();
        table.uniques.push_back({{}, {c.name}});
      } else if (TakeWord(u"primary")) {
        ExpectWord(u"key");
        SkipClustering();
        if (c.primaryKey) table.primaryKeys.push_back({c.name});
        c.primaryKey = true;
      } else if (TakeWord(u"collate")) {
        c.collation = Name();
      } else if (TakeWord(u"default")) {
        c.defaults.push_back(Default({}));
      } else {
        return c;
      }
    }
  }

  CreateTableStatement CreateTable() {
    CreateTableStatement s;
    s.table = ObjectNameAt();
    ExpectSymbol(u"(");
    do {
      // SQL Server tolerates a comma before the closing parenthesis.
      if (IsSymbol(Peek(), u")") && (!s.columns.empty() || !s.primaryKeys.empty() || !s.uniques.empty())) break;
      if (TakeWord(u"constraint")) {
        std::u16string name = DefiningName();
        if (TakeWord(u"unique")) {
          s.uniques.push_back({name, KeyColumns()});
          continue;
        }
        s.constraintName = name;
        ExpectWord(u"primary");
        ExpectWord(u"key");
        s.primaryKeys.push_back(KeyColumns());
      } else if (TakeWord(u"unique")) {
        s.uniques.push_back({{}, KeyColumns()});
      } else if (TakeWord(u"primary")) {
        ExpectWord(u"key");
        s.primaryKeys.push_back(KeyColumns());
      } else {
        s.columns.push_back(Column(static_cast<int>(s.columns.size()) + 1, s));
      }
    } while (TakeSymbol(u","));
    ExpectSymbol(u")");
    return s;
  }

  // After CREATE: [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table (columns [ASC | DESC])
  CreateIndexStatement CreateIndex() {
    CreateIndexStatement s;
    s.unique = TakeWord(u"unique");
    SkipClustering();
    if (!TakeWord(u"index")) Unexpected();
    s.name = DefiningName();
    ExpectWord(u"on");
    s.table = ObjectNameAt();
    s.columns = KeyColumns();
    return s;
  }

  InsertStatement Insert() {
    InsertStatement s;
    TakeWord(u"into");
    s.table = ObjectNameAt();
    if (TakeSymbol(u"(")) {
      do s.columns.push_back(Name());
      while (TakeSymbol(u","));
      ExpectSymbol(u")");
    }
    if (TakeWord(u"default")) {
      ExpectWord(u"values");
      s.defaultValues = true;
      return s;
    }
    ExpectWord(u"values");
    do {
      ExpectSymbol(u"(");
      std::vector<Expr> row;
      do row.push_back(ValueOrDefault());
      while (TakeSymbol(u","));
      ExpectSymbol(u")");
      s.rows.push_back(std::move(row));
    } while (TakeSymbol(u","));
    return s;
  }

  // A value of a VALUES list or an UPDATE's SET, where DEFAULT stands for the column's default.
  Expr ValueOrDefault() {
    if (!IsWord(Peek(), u"default")) return Expression();
    Expr e;
    e.kind = Expr::Kind::DefaultValue;
    e.line = Take().line;
    return e;
  }

  // [AS] alias after a table of FROM; empty when none follows.
  std::u16string TableAlias() {
    if (TakeWord(u"as")) return Name();
    if (PeekIsName()) return Take().text;
    return {};
  }

  // The words that begin a join, taken; nullopt when no join follows.
  std::optional<JoinClause::Kind> JoinKind() {
    if (TakeWord(u"join")) return JoinClause::Kind::Inner;
    if (TakeWord(u"inner")) {
      ExpectWord(u"join");
      return JoinClause::Kind::Inner;
    }
    static constexpr std::pair<std::u16string_view, JoinClause::Kind> kOuter[] = {
        {u"left", JoinClause::Kind::Left}, {u"right", JoinClause::Kind::Right}, {u"full", JoinClause::Kind::Full}};
    for (const auto& [word, kind] : kOuter) {
      // LEFT( and RIGHT( are functions, not joins.
      if (!IsWord(Peek(), word) || IsSymbol(Peek(1), u"(")) continue;
      Take();
      TakeWord(u"outer");
      ExpectWord(u"join");
      return kind;
    }
    return std::nullopt;
  }

  SelectStatement Select() {
    SelectStatement s;
    if (TakeWord(u"distinct")) s.distinct = true;
    else TakeWord(u"all");
    if (TakeWord(u"top")) {
      bool parenthesised = TakeSymbol(u"(");
      s.top = IntegerLiteral();
      if (parenthesised) ExpectSymbol(u")");
    }
    do {
      SelectItem item;
      if (TakeSymbol(u"*")) {
        item.star = true;
      } else if (PeekIsName() && IsSymbol(Peek(1), u".") && IsSymbol(Peek(2), u"*")) {
        item.star = true;
        item.starQualifier = Take().text;
        Take();
        Take();
      } else if (Peek().kind == TokenKind::Variable && IsSymbol(Peek(1), u"=")) {
        // @name = expression assigns instead of returning a column.
        item.assignTo = Take().text;
        Take();
        item.expr = Expression();
      } else if (PeekIsName() && IsSymbol(Peek(1), u"=") ) {
        // alias = expression
        item.alias = Take().text;
        Take();
        item.expr = Expression();
      } else {
        item.expr = Expression();
        if (TakeWord(u"as")) {
          const Token& a = Peek();
          if (a.kind == TokenKind::String || a.kind == TokenKind::NString) item.alias = Take().text;
          else item.alias = Name();
        } else if (PeekIsName() && !IsWord(Peek(), u"from")) {
          item.alias = Take().text;
        } else if (Peek().kind == TokenKind::String) {
          item.alias = Take().text;
        }
        if (item.alias && item.alias->empty()) throw SqlError(Msg::EmptyName).AtLine(lastLine_);
      }
      s.items.push_back(std::move(item));
    } while (TakeSymbol(u","));
    if (TakeWord(u"from")) {
      s.from = ObjectNameAt();
      s.alias = TableAlias();
      while (std::optional<JoinClause::Kind> kind = JoinKind()) {
        JoinClause join;
        join.kind = *kind;
        join.table = ObjectNameAt();
        join.alias = TableAlias();
        ExpectWord(u"on");
        join.on = Expression();
        s.joins.push_back(std::move(join));
      }
    }
    if (TakeWord(u"where")) s.where = Expression();
    if (TakeWord(u"group")) {
      ExpectWord(u"by");
      do s.groupBy.push_back(Expression());
      while (TakeSymbol(u","));
    }
    if (TakeWord(u"having")) s.having = Expression();
    if (TakeWord(u"order")) {
      ExpectWord(u"by");
      do {
        OrderItem item;
        item.expr = Expression();
        if (TakeWord(u"desc")) item.descending = true;
        else TakeWord(u"asc");
        s.orderBy.push_back(std::move(item));
      } while (TakeSymbol(u","));
    }
    return s;
  }

  DeleteStatement Delete() {
    DeleteStatement s;
    TakeWord(u"from");
    s.table = ObjectNameAt();
    if (TakeWord(u"where")) s.where = Expression();
    return s;
  }

  UpdateStatement Update() {
    UpdateStatement s;
    s.table = ObjectNameAt();
    ExpectWord(u"set");
    do {
      std::u16string column = Name();
      // A qualified target (t.col) names the same table.
      if (TakeSymbol(u".")) column = Name();
      ExpectSymbol(u"=");
      s.assignments.emplace_back(std::move(column), ValueOrDefault());
    } while (TakeSymbol(u","));
    if (TakeWord(u"where")) s.where = Expression();
    return s;
  }

  // SET option[, option] ON | OFF, SET option value, SET TRANSACTION ISOLATION LEVEL ...
  SetStatement Set() {
    SetStatement s;
    if (TakeWord(u"transaction")) {
      ExpectWord(u"isolation");
      ExpectWord(u"level");
      s.options.push_back(u"transaction isolation level");
      if (TakeWord(u"read")) {
        if (TakeWord(u"committed")) s.value = u"read committed";
        else { ExpectWord(u"uncommitted"); s.value = u"read uncommitted"; }
      } else if (TakeWord(u"repeatable")) {
        ExpectWord(u"read");
        s.value = u"repeatable read";
      } else if (TakeWord(u"snapshot")) {
        s.value = u"snapshot";
      } else {
        ExpectWord(u"serializable");
        s.value = u"serializable";
      }
      return s;
    }
    do {
      if (Peek().kind != TokenKind::Word) Unexpected();
      std::u16string option = FoldCase(Take().text);
      if (option == u"statistics") {
        if (Peek().kind != TokenKind::Word) Unexpected();
        option += u' ';
        option += FoldCase(Take().text);
      }
      s.options.push_back(std::move(option));
    } while (TakeSymbol(u","));
    const Token& v = Peek();
    if (v.kind == TokenKind::Word || v.kind == TokenKind::QuotedName || v.kind == TokenKind::BracketName ||
        v.kind == TokenKind::String || v.kind == TokenKind::NString) {
      s.value = FoldCase(Take().text);
    } else if (v.kind == TokenKind::Integer || IsSymbol(v, u"-")) {
      s.value = Widen(std::to_string(IntegerLiteral()));
    } else {
      Unexpected();
    }
    if (s.options.size() == 1 && s.options[0] == u"quoted_identifier" && (s.value == u"on" || s.value == u"off"))
      SwitchQuotedIdentifier(s.value == u"on");
    return s;
  }

  // The option changes how the rest of this very batch is read.
  void SwitchQuotedIdentifier(bool on) {
    if (!lookahead_.empty()) {
      lexer_.Rewind(lookahead_.front().offset, lookahead_.front().line);
      lookahead_.clear();
    }
    lexer_.SetQuotedIdentifier(on);
  }

  ExecuteStatement Execute() {
    ExecuteStatement s;
    if (TakeSymbol(u"(")) {
      s.dynamicSql = Expression();
      ExpectSymbol(u")");
      return s;
    }
    // EXEC @status = procedure ...: the status variable is not kept.
    if (Peek().kind == TokenKind::Variable && IsSymbol(Peek(1), u"=")) {
      throw SqlError(Msg::MustDeclareVariable, u"@" + Peek().text).AtLine(Peek().line);
    }
    ObjectName name = ObjectNameAt();
    s.procedure = name.name;
    s.database = name.database;
    bool more = !StatementEnds();
    while (more) {
      ProcedureArgument argument;
      if (Peek().kind == TokenKind::Variable && IsSymbol(Peek(1), u"=")) {
        argument.name = Take().text;
        Take();
      }
      if (TakeWord(u"default")) {
        argument.value.kind = Expr::Kind::Literal;
      } else if (PeekIsName() && Peek().kind == TokenKind::Word) {
        // A bare word passes as a string: EXEC sp_pkeys MyTable.
        Token word = Take();
        argument.value.kind = Expr::Kind::Literal;
        argument.value.value = word.text;
        argument.value.type = TypeDecl{SqlType::NVarChar, static_cast<int32_t>(word.text.size()), 0};
      } else {
        argument.value = Expression();
      }
      if (TakeWord(u"output") || TakeWord(u"out")) argument.output = true;
      s.arguments.push_back(std::move(argument));
      more = TakeSymbol(u",");
    }
    return s;
  }

  bool StatementEnds() {
    const Token& t = Peek();
    if (t.kind == TokenKind::End || IsSymbol(t, u";")) return true;
    if (t.kind != TokenKind::Word) return false;
    std::u16string folded = FoldCase(t.text);
    return folded == u"select" || folded == u"insert" || folded == u"update" || folded == u"delete" ||
           folded == u"create" || folded == u"drop" || folded == u"use" || folded == u"set" || folded == u"exec" ||
           folded == u"execute" || folded == u"begin" || folded == u"commit" || folded == u"rollback" ||
           folded == u"declare" || folded == u"print" || folded == u"truncate" || folded == u"if" ||
           folded == u"end" || folded == u"else";
  }

  // ---- expressions --------------------------------------------------------

  Expr Expression() {
    CheckDepth(Peek().line);
    Expr left = Conjunction();
    while (IsWord(Peek(), u"or")) {
      int32_t line = Take().line;
      Chain(left, Expr::Kind::Or, line, Conjunction());
    }
    return left;
  }

  Expr Conjunction() {
    Expr left = Negation();
    while (IsWord(Peek(), u"and")) {
      int32_t line = Take().line;
      Chain(left, Expr::Kind::And, line, Negation());
    }
    return left;
  }

  // Adds right to the chain of ANDs (or ORs) that left is, or starts one: a
  // long chain stays one node instead of a tree as deep as the chain is long,
  // which every walk over it (and its destructor) would recurse down.
  static void Chain(Expr& left, Expr::Kind kind, int32_t line, Expr right) {
    if (left.kind != kind) {
      Expr chain;
      chain.kind = kind;
      chain.line = line;
      chain.args.push_back(std::move(left));
      left = std::move(chain);
    }
    left.args.push_back(std::move(right));
  }

  Expr Negation() {
    CheckDepth(Peek().line);
    if (IsWord(Peek(), u"not")) {
      Expr e;
      e.kind = Expr::Kind::Not;
      e.line = Take().line;
      e.args.push_back(Negation());
      return e;
    }
    return Predicate();
  }

  // The operand is returned in place and what follows it is read in a
  // function of its own, so that each level of nested parentheses costs
  // the stack as little as it can.
  Expr Predicate() {
    Expr left = Additive();
    FollowOperand(left);
    return left;
  }

  [[gnu::noinline]] void FollowOperand(Expr& left) {
    const Token& t = Peek();
    static constexpr std::u16string_view kOperators[] = {u"=", u"<>", u"!=", u"<", u">", u"<=", u">="};
    for (std::u16string_view op : kOperators) {
      if (IsSymbol(t, op)) {
        Expr e;
        e.kind = Expr::Kind::Compare;
        e.line = Take().line;
        e.op = op == u"!=" ? u"<>" : std::u16string(op);
        e.args.push_back(std::move(left));
        e.args.push_back(Additive());
        left = std::move(e);
        return;
      }
    }
    if (IsWord(t, u"is")) {
      Expr e;
      e.line = Take().line;
      e.kind = TakeWord(u"not") ? Expr::Kind::IsNotNull : Expr::Kind::IsNull;
      ExpectWord(u"null");
      e.args.push_back(std::move(left));
      left = std::move(e);
      return;
    }
    RangePredicate(left);
  }

  // [NOT] LIKE, [NOT] IN (list), [NOT] BETWEEN a AND b after their operand;
  // NOT wraps the positive form.
  void RangePredicate(Expr& left) {
    bool negated = IsWord(Peek(), u"not") &&
                   (IsWord(Peek(1), u"like") || IsWord(Peek(1), u"in") || IsWord(Peek(1), u"between"));
    if (negated) Take();
    Expr e;
    e.line = Peek().line;
    e.args.push_back(std::move(left));
    if (TakeWord(u"like")) {
      e.kind = Expr::Kind::Like;
      e.args.push_back(Additive());
      if (TakeWord(u"escape")) e.args.push_back(Additive());
    } else if (TakeWord(u"in")) {
      e.kind = Expr::Kind::In;
      ExpectSymbol(u"(");
      do e.args.push_back(Expression());
      while (TakeSymbol(u","));
      ExpectSymbol(u")");
    } else if (TakeWord(u"between")) {
      e.kind = Expr::Kind::Between;
      e.args.push_back(Additive());
      ExpectWord(u"and");
      e.args.push_back(Additive());
    } else {
      left = std::move(e.args.front());
      return;
    }
    if (!negated) {
      left = std::move(e);
      return;
    }
    Expr n;
    n.kind = Expr::Kind::Not;
    n.line = e.line;
    n.args.push_back(std::move(e));
    left = std::move(n);
  }

  // A chain of binary operators is as deep a tree as it is long; beyond this
  // many operators it is refused before anything walks it.
  static constexpr int kMaxOperatorChain = 10000;

  static Expr Binary(Expr left, std::u16string op, int32_t line, Expr right) {
    Expr e;
    e.kind = Expr::Kind::Binary;
    e.op = std::move(op);
    e.line = line;
    e.args.push_back(std::move(left));
    e.args.push_back(std::move(right));
    return e;
  }

  // + and - (addition, subtraction, concatenation) over * / %.
  Expr Additive() {
    Expr left = Multiplicative();
    for (int chain = 0; IsSymbol(Peek(), u"+") || IsSymbol(Peek(), u"-"); ++chain) {
      if (chain > kMaxOperatorChain) throw SqlError(Msg::StackLimit);
      ExtendOperation(left, true);
    }
    return left;
  }

  Expr Multiplicative() {
    Expr left = Unary();
    for (int chain = 0; IsSymbol(Peek(), u"*") || IsSymbol(Peek(), u"/") || IsSymbol(Peek(), u"%"); ++chain) {
      if (chain > kMaxOperatorChain) throw SqlError(Msg::StackLimit);
      ExtendOperation(left, false);
    }
    return left;
  }

  // left becomes left op right, right the next term (additive) or factor.
  [[gnu::noinline]] void ExtendOperation(Expr& left, bool additive) {
    Token op = Take();
    Expr right = additive ? Multiplicative() : Unary();
    left = Binary(std::move(left), op.text, op.line, std::move(right));
  }

  Expr Unary() {
    CheckDepth(Peek().line);
    if (IsSymbol(Peek(), u"-") || IsSymbol(Peek(), u"+")) {
      bool minus = Take().text == u"-";
      Expr operand = Unary();
      if (!minus) return operand;
      Expr e;
      e.kind = Expr::Kind::Negate;
      e.line = lastLine_;
      e.args.push_back(std::move(operand));
      return e;
    }
    return Primary();
  }

  static Expr Literal(Value value, TypeDecl type, int32_t line) {
    Expr e;
    e.kind = Expr::Kind::Literal;
    e.value = std::move(value);
    e.type = type;
    e.line = line;
    return e;
  }

  Expr Primary() {
    const Token& t = Peek();
    int32_t line = t.line;
    switch (t.kind) {
      case TokenKind::NString: {
        std::u16string text = Take().text;
        int32_t length = static_cast<int32_t>(text.size());
        return Literal(std::move(text), TypeDecl{SqlType::NVarChar, length ? length : 1, 0}, line);
      }
      case TokenKind::String: {
        std::string bytes = ToCodePage(Take().text);
        int32_t length = static_cast<int32_t>(bytes.size());
        return Literal(std::move(bytes), TypeDecl{SqlType::VarChar, length ? length : 1, 0}, line);
      }
      case TokenKind::Integer: {
        // Beyond BIGINT an integer is NUMERIC of its digits, as in SQL Server.
        if (!FitsBigInt(t.text)) return NumberLiteral(Take(), line);
        int64_t value = TakeInteger();
        SqlType type = value <= INT32_MAX ? SqlType::Int : SqlType::BigInt;
        return Literal(value, TypeDecl{type, 0, 0}, line);
      }
      case TokenKind::Decimal:
        return NumberLiteral(Take(), line);
      case TokenKind::Binary:
        return BinaryLiteral(Take().text, line);
      case TokenKind::Variable: {
        Expr e;
        e.kind = Expr::Kind::Parameter;
        e.name = Take().text;
        e.line = line;
        return e;
      }
      case TokenKind::Global: {
        Expr e;
        e.kind = Expr::Kind::Global;
        e.name = FoldCase(Take().text);
        e.line = line;
        return e;
      }
      case TokenKind::Symbol:
        if (IsSymbol(t, u"(")) {
          Take();
          Expr inner = Expression();
          ExpectSymbol(u")");
          return inner;
        }
        Unexpected();
      case TokenKind::Word:
        if (IsWord(t, u"null")) {
          Take();
          return Literal(std::monostate{}, TypeDecl{SqlType::Int, 0, 0}, line);
        }
        if (IsWord(t, u"current_timestamp")) return CurrentTimestamp();
        if (IsWord(t, u"case")) return Case();
        if (IsSymbol(Peek(1), u"(") && (IsWord(t, u"cast") || IsWord(t, u"convert"))) return Cast();
        // LEFT and RIGHT are reserved (joins) but also name functions.
        if (IsSymbol(Peek(1), u"(") && (IsWord(t, u"left") || IsWord(t, u"right"))) return Call();
        [[fallthrough]];
      case TokenKind::QuotedName:
      case TokenKind::BracketName:
        return NameOrCall();
      case TokenKind::End:
        Unexpected();
    }
    Unexpected();
  }

  static bool FitsBigInt(std::u16string_view digits) {
    size_t first = digits.find_first_not_of(u'0');
    if (first == std::u16string_view::npos) return true;
    digits.remove_prefix(first);
    return digits.size() < 19 || (digits.size() == 19 && digits <= u"9223372036854775807");
  }

  // 1.5 is NUMERIC(2,1); a number with an exponent (1e3) is a FLOAT.
  static Expr NumberLiteral(const Token& t, int32_t line) {
    if (t.text.find_first_of(u"eE") != std::u16string::npos) {
      std::string ascii(t.text.begin(), t.text.end());
      double value = std::strtod(ascii.c_str(), nullptr);
      if (!std::isfinite(value)) throw SqlError(Msg::OverflowConverting, u"expression", u"float");
      return Literal(value, TypeDecl{SqlType::Float, 0, 0}, line);
    }
    std::optional<ParsedDecimal> parsed = ParseDecimal(t.text);
    if (!parsed) throw SqlError(Msg::OverflowConverting, u"expression", u"numeric");
    return Literal(parsed->value,
                   TypeDecl{SqlType::Numeric, parsed->precision, parsed->value.scale}, line);
  }

  // 0x0A1B: VARBINARY of the bytes written (an odd digit count has a
  // leading zero understood).
  static Expr BinaryLiteral(const std::u16string& digits, int32_t line) {
    Bytes bytes;
    size_t i = digits.size() % 2;
    auto nibble = [](char16_t c) { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
    if (i) bytes.push_back(static_cast<uint8_t>(nibble(digits[0])));
    for (; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    int32_t length = static_cast<int32_t>(bytes.size());
    return Literal(std::move(bytes), TypeDecl{SqlType::VarBinary, length ? length : 1, 0}, line);
  }

  // CURRENT_TIMESTAMP is a keyword, written without parentheses (with them it
  // is a syntax error, as in SQL Server).
  Expr CurrentTimestamp() {
    Expr e;
    e.kind = Expr::Kind::Function;
    e.line = Peek().line;
    e.written = Take().text;
    e.name = u"current_timestamp";
    return e;
  }

  // CASE [operand] WHEN x THEN y ... [ELSE z] END
  Expr Case() {
    Expr e;
    e.kind = Expr::Kind::Case;
    e.line = Take().line;
    if (!IsWord(Peek(), u"when")) {
      e.op = u"simple";
      e.args.push_back(Expression());
    }
    if (!IsWord(Peek(), u"when")) Unexpected();
    while (TakeWord(u"when")) {
      e.args.push_back(Expression());
      ExpectWord(u"then");
      e.args.push_back(Expression());
    }
    if (TakeWord(u"else")) {
      e.args.push_back(Expression());
      e.hasElse = true;
    }
    ExpectWord(u"end");
    return e;
  }

  // The target type of CAST and CONVERT: a text type written without a
  // length has 30 there.
  TypeDecl CastType() {
    bool sized = IsSymbol(Peek(1), u"(");
    TypeDecl type = Type(u"", 1);
    if (!sized && IsLengthSized(type.type)) type.length = 30;
    return type;
  }

  // CAST(expr AS type) and CONVERT(type, expr[, style]).
  Expr Cast() {
    Expr e;
    e.kind = Expr::Kind::Cast;
    e.line = Peek().line;
    e.written = Take().text;
    e.name = FoldCase(e.written);
    ExpectSymbol(u"(");
    if (e.name == u"cast") {
      e.args.push_back(Expression());
      ExpectWord(u"as");
      e.type = CastType();
    } else {
      e.type = CastType();
      ExpectSymbol(u",");
      e.args.push_back(Expression());
      if (TakeSymbol(u",")) e.args.push_back(Expression());
    }
    ExpectSymbol(u")");
    return e;
  }

  // name(arguments), the name next in line.
  Expr Call() {
    Expr e;
    e.line = Peek().line;
    e.written = Take().text;
    e.name = FoldCase(e.written);
    ExpectSymbol(u"(");
    if (e.name == u"count" && TakeSymbol(u"*")) {
      e.kind = Expr::Kind::CountStar;
      ExpectSymbol(u")");
      return e;
    }
    e.kind = Expr::Kind::Function;
    if (!IsSymbol(Peek(), u")")) {
      do e.args.push_back(Expression());
      while (TakeSymbol(u","));
    }
    ExpectSymbol(u")");
    return e;
  }

  Expr NameOrCall() {
    int32_t line = Peek().line;
    if (Peek().kind == TokenKind::Word && IsSymbol(Peek(1), u"(")) return Call();
    std::u16string first = Name();
    Expr e;
    e.kind = Expr::Kind::Column;
    e.line = line;
    e.name = first;
    // table.column or schema.table.column: the column is the last part and
    // the qualifier the one before it.
    int parts = 1;
    while (IsSymbol(Peek(), u".") && parts < 4) {
      Take();
      e.qualifier = e.name;
      e.name = Name();
      ++parts;
    }
    if (e.name.empty()) throw SqlError(Msg::EmptyName).AtLine(line);
    return e;
  }

  Lexer lexer_;
  std::deque<Token> lookahead_;
  std::u16string lastRaw_;
  int32_t lastLine_ = 1;
};

}  // namespace

ParseResult ParseBatch(std::u16string_view sql, const ParseOptions& options) {
  ParseResult result;
  try {
    Parser parser(sql, options);
    result.statements = parser.Batch();
  } catch (const SqlError& error) {
    result.statements.clear();
    result.error = error.message;
  }
  return result;
}

Expr ParseStoredDefault(std::u16string_view text) {
  Parser parser(text, ParseOptions{});
  return parser.StoredDefault();
}

ParameterListResult ParseParameterDefinitions(std::u16string_view text) {
  ParameterListResult result;
  try {
    Parser parser(text, ParseOptions{});
    result.parameters = parser.ParameterList();
  } catch (const SqlError& error) {
    result.parameters.clear();
    result.error = error.message;
  }
  return result;
}

}  // namespace quillmoor::server
