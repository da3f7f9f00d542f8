#include "server/tds/BulkLoad.h"

#include <cwctype>
#include <utility>
#include <variant>

#include "server/common/Text.h"
#include "server/tds/ByteReader.h"
#include "server/tds/TdsProtocol.h"

namespace quillmoor::tds {

namespace {

// DONE after its token: Status, CurCmd and the row count (32 bits before TDS 7.2).
constexpr size_t DoneBodySize(TdsVersion version) { return 2 + 2 + (Has72Features(version) ? 8 : 4); }
// COLMETADATA's UserType: 32 bits from TDS 7.2 on, 16 before.
constexpr size_t UserTypeSize(TdsVersion version) { return Has72Features(version) ? 4 : 2; }

// Reads the statement's words and names one at a time; every name it hands
// out is a whole identifier as written, so that it can go back into a
// statement unchanged.
class BulkStatementReader {
 public:
  explicit BulkStatementReader(std::u16string_view text) : text_(text) {}

  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == u' ' || text_[at_] == u'\t' || text_[at_] == u'\r' || text_[at_] == u'\n'))
      ++at_;
  }
  bool Keyword(std::u16string_view word) {
    SkipSpace();
    if (text_.size() - at_ < word.size() || !server::EqualsIgnoreCase(text_.substr(at_, word.size()), word))
      return false;
    const size_t end = at_ + word.size();
    if (end < text_.size() && IsNameCharacter(text_[end])) return false;
    at_ = end;
    return true;
  }
  bool Punctuation(char16_t c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // One identifier: [delimited]]name], "delimited""name" or a regular one.
  std::optional<std::u16string> Identifier() {
    SkipSpace();
    const size_t start = at_;
    if (at_ < text_.size() && (text_[at_] == u'[' || text_[at_] == u'"')) {
      const char16_t close = text_[at_] == u'[' ? u']' : u'"';
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] != close) continue;
        if (at_ + 1 < text_.size() && text_[at_ + 1] == close) {
          ++at_;
          continue;
        }
        ++at_;
        return std::u16string(text_.substr(start, at_ - start));
      }
      return std::nullopt;
    }
    while (at_ < text_.size() && IsNameCharacter(text_[at_])) ++at_;
    if (at_ == start || (text_[start] >= u'0' && text_[start] <= u'9')) return std::nullopt;
    return std::u16string(text_.substr(start, at_ - start));
  }
  // Skips a column's type and options up to the comma or parenthesis that
  // ends it, keeping count of the type's own parentheses.
  bool SkipColumnDefinition() {
    int depth = 0;
    for (; at_ < text_.size(); ++at_) {
      const char16_t c = text_[at_];
      if (c == u'(') ++depth;
      if (c == u')' && depth-- == 0) return true;
      if (c == u',' && depth == 0) return true;
      if (c == u'[' || c == u'"' || c == u'\'' || c == u';') return false;
    }
    return false;
  }
  // The WITH (...) hints, then the end of the batch. A hint is a word
  // (KEEP_NULLS, TABLOCK ...), a word = number (ROWS_PER_BATCH = 1000) or
  // ORDER (column [ASC|DESC], ...). Each hint's word goes to *options as
  // written; ORDER's columns go to *order.
  bool AtEndAfterOptions(std::vector<std::u16string>* options, std::vector<std::u16string>* order) {
    if (Keyword(u"WITH")) {
      if (!Punctuation(u'(')) return false;
      do {
        if (!Hint(options, order)) return false;
      } while (Punctuation(u','));
      if (!Punctuation(u')')) return false;
    }
    Punctuation(u';');
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  // One hint of the WITH list; ORDER takes its columns, a word with = takes
  // a whole number.
  bool Hint(std::vector<std::u16string>* options, std::vector<std::u16string>* order) {
    if (Keyword(u"ORDER")) {
      if (!Punctuation(u'(')) return false;
      do {
        const auto column = Identifier();
        if (!column) return false;
        order->push_back(*column);
        if (!Keyword(u"ASC")) Keyword(u"DESC");
      } while (Punctuation(u','));
      return Punctuation(u')');
    }
    const auto word = Identifier();
    if (!word) return false;
    options->push_back(*word);
    return !Punctuation(u'=') || WholeNumber();
  }
  bool WholeNumber() {
    SkipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') ++at_;
    return at_ > start && (at_ == text_.size() || !IsNameCharacter(text_[at_]));
  }
  static bool IsNameCharacter(char16_t c) {
    return c >= 0x80 || std::iswalnum(static_cast<wint_t>(c)) || c == u'_' || c == u'@' || c == u'#' || c == u'$';
  }

  std::u16string_view text_;
  size_t at_ = 0;
};

server::Message BulkError(int32_t number, std::u16string text) {
  server::Message m;
  m.number = number;
  m.severity = 16;
  m.state = 1;
  m.text = std::move(text);
  return m;
}

// Keeps the first error of the statements a bulk load runs; their rows and
// counts are nobody's business but the load's.
class BulkSink : public server::ResultSink {
 public:
  void RowSetBegin(const std::vector<server::ColumnInfo>&) override {}
  void Row(const std::vector<server::Value>&) override {}
  void StatementDone(int64_t, bool failed) override { failed_ = failed_ || failed; }
  void Info(const server::Message&) override {}
  void Error(const server::Message& message) override {
    if (!error) error = message;
    failed_ = true;
  }
  void DatabaseChanged(const std::u16string&, const std::u16string&) override {}
  void ReturnStatus(int32_t) override {}
  // Whether anything failed since the last call.
  bool TakeFailure() { return std::exchange(failed_, false); }

  std::optional<server::Message> error;

 private:
  bool failed_ = false;
};

// The INSERT of one row, its values the parameters @P1, @P2 ... in column
// order; a NULL is DEFAULT instead unless the load keeps nulls (DEFAULT is
// NULL, or 515, for a column without a default, as the NULL would be).
std::u16string RowInsert(const InsertBulk& bulk, const std::vector<RpcParameter>& row) {
  std::u16string insert = u"INSERT INTO " + bulk.table + u" (";
  std::u16string values;
  for (size_t i = 0; i < bulk.columns.size(); ++i) {
    insert += (i ? u", " : u"") + bulk.columns[i];
    values += i ? u", " : u"";
    if (!bulk.keepNulls && std::holds_alternative<std::monostate>(row[i].value))
      values += u"DEFAULT";
    else
      values += u"@P" + server::Widen(std::to_string(i + 1));
  }
  return insert + u") VALUES (" + values + u")";
}

}  // namespace

std::optional<InsertBulk> ParseInsertBulk(std::u16string_view batch) {
  BulkStatementReader reader(batch);
  if (!reader.Keyword(u"INSERT") || !reader.Keyword(u"BULK")) return std::nullopt;
  InsertBulk bulk;
  for (int part = 0; part < 3; ++part) {
    const auto name = reader.Identifier();
    if (!name) return std::nullopt;
    bulk.table += *name;
    if (!reader.Punctuation(u'.')) break;
    bulk.table += u'.';
  }
  if (!reader.Punctuation(u'(')) return std::nullopt;
  do {
    const auto column = reader.Identifier();
    if (!column || !reader.SkipColumnDefinition()) return std::nullopt;
    bulk.columns.push_back(*column);
  } while (reader.Punctuation(u','));
  std::vector<std::u16string> options;
  if (!reader.Punctuation(u')') || !reader.AtEndAfterOptions(&options, &bulk.orderColumns)) return std::nullopt;
  for (const std::u16string& option : options)
    if (server::EqualsIgnoreCase(option, u"KEEP_NULLS")) bulk.keepNulls = true;
  return bulk;
}

std::optional<BulkRows> DecodeBulkLoad(std::span<const uint8_t> payload, TdsVersion version, std::string* error) {
  try {
    ByteReader in(payload);
    if (in.AtEnd() || in.U8() != Code(TokenType::COLMETADATA)) throw DecodeError("a bulk load must begin with COLMETADATA");
    const uint16_t count = in.U16();
    if (count == 0 || count == NoMetaData) throw DecodeError("a bulk load needs its columns");
    BulkRows bulk;
    std::vector<ReceivedType> types;
    for (uint16_t i = 0; i < count; ++i) {
      in.Skip(UserTypeSize(version));
      in.Skip(sizeof(uint16_t));  // Flags
      types.push_back(ReadTypeInfo(in));
      if (types.back().LongText()) throw DecodeError("TEXT, NTEXT and IMAGE columns cannot be bulk loaded");
      bulk.columnNames.push_back(in.BVarChar());
    }
    while (!in.AtEnd()) {
      const uint8_t token = in.U8();
      if (token == Code(TokenType::DONE)) {
        in.Skip(DoneBodySize(version));
        if (!in.AtEnd()) throw DecodeError("bytes after the bulk load's DONE");
        break;
      }
      if (token != Code(TokenType::ROW)) throw DecodeError("a bulk load carries only ROW tokens after its COLMETADATA");
      std::vector<RpcParameter>& row = bulk.rows.emplace_back(count);
      for (uint16_t i = 0; i < count; ++i) {
        ReadValue(types[i], in, row[i]);
        if (row[i].invalid) throw DecodeError("a bulk load value that its column's type cannot hold");
      }
    }
    return bulk;
  } catch (const DecodeError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

std::optional<server::Message> CheckBulkTarget(const InsertBulk& bulk, server::Session& session) {
  std::u16string probe = u"SELECT ";
  for (size_t i = 0; i < bulk.columns.size(); ++i) probe += (i ? u", " : u"") + bulk.columns[i];
  // ORDER's columns must be the table's too; the engine names an unknown one.
  for (const std::u16string& column : bulk.orderColumns) probe += u", " + column;
  probe += u" FROM " + bulk.table + u" WHERE 1 = 0";
  BulkSink sink;
  session.ExecuteBatch(probe, {}, sink);
  return sink.error;
}

BulkOutcome LoadBulkRows(const InsertBulk& bulk, const BulkRows& rows, server::Session& session) {
  BulkOutcome outcome;
  if (rows.columnNames.size() != bulk.columns.size()) {
    outcome.error = BulkError(4804, u"While reading current row from host, a premature end-of-message was "
                                    u"encountered--an incoming data stream was interrupted when the server expected "
                                    u"to see more data. The host program may have terminated. Ensure that you are "
                                    u"using a supported client application programming interface (API).");
    return outcome;
  }
  std::vector<server::Parameter> parameters(bulk.columns.size());
  BulkSink sink;
  session.ExecuteBatch(u"BEGIN TRANSACTION", {}, sink);
  bool failed = sink.TakeFailure();
  for (size_t r = 0; r < rows.rows.size() && !failed; ++r) {
    for (size_t i = 0; i < parameters.size(); ++i) {
      const RpcParameter& value = rows.rows[r][i];
      if (value.unsupportedType) {
        sink.Error(BulkError(4816, u"Invalid column type from bcp client for colid " +
                                       server::Widen(std::to_string(i + 1)) + u"."));
        break;
      }
      parameters[i] = {u"P" + server::Widen(std::to_string(i + 1)), value.type, value.value, false};
    }
    if (!sink.error) session.ExecuteBatch(RowInsert(bulk, rows.rows[r]), parameters, sink);
    failed = sink.TakeFailure();
    if (!failed) ++outcome.rows;
  }
  session.ExecuteBatch(failed ? u"ROLLBACK TRANSACTION" : u"COMMIT TRANSACTION", {}, sink);
  if (failed) outcome.rows = 0;
  outcome.error = sink.error;
  return outcome;
}

}  // namespace quillmoor::tds
