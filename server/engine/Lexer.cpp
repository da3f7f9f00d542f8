#include "server/engine/Lexer.h"

#include "server/common/Errors.h"

namespace quillmoor::server {

namespace {

constexpr size_t kMaxNameLength = 128;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsIdentifierStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'#' ||
         (c >= 0x80 && c != 0xFEFF && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000 && c != 0x00A0);
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v' || c == 0x00A0 ||
         c == 0xFEFF || c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

// Characters that may continue a regular identifier.
bool IsIdentifierChar(char16_t c) { return IsIdentifierStart(c) || IsDigit(c) || c == u'@' || c == u'$'; }

}  // namespace

Lexer::Lexer(std::u16string_view text, bool quotedIdentifier) : text_(text), quotedIdentifier_(quotedIdentifier) {}

void Lexer::Rewind(size_t offset, int32_t line) {
  pos_ = offset;
  line_ = line;
}

void Lexer::Advance(size_t count) {
  for (size_t i = 0; i < count && pos_ < text_.size(); ++i, ++pos_)
    if (text_[pos_] == u'\n') ++line_;
}

// Comments nest in T-SQL: /* a /* b */ c */ is one comment.
void Lexer::SkipSpaceAndComments() {
  while (pos_ < text_.size()) {
    char16_t c = text_[pos_];
    if (IsSpace(c)) {
      Advance(1);
    } else if (c == u'-' && At(pos_ + 1) == u'-') {
      while (pos_ < text_.size() && text_[pos_] != u'\n') Advance(1);
    } else if (c == u'/' && At(pos_ + 1) == u'*') {
      int32_t startLine = line_;
      size_t depth = 0;
      do {
        if (pos_ >= text_.size()) throw SqlError(Msg::MissingEndComment).AtLine(startLine);
        if (text_[pos_] == u'/' && At(pos_ + 1) == u'*') {
          ++depth;
          Advance(2);
        } else if (text_[pos_] == u'*' && At(pos_ + 1) == u'/') {
          --depth;
          Advance(2);
        } else {
          Advance(1);
        }
      } while (depth > 0);
    } else {
      return;
    }
  }
}

Token Lexer::Next() {
  SkipSpaceAndComments();
  Token token;
  token.line = line_;
  token.offset = pos_;
  if (pos_ >= text_.size()) {
    token.raw = text_.substr(text_.size());
    return token;
  }
  size_t start = pos_;
  char16_t c = text_[pos_];
  if ((c == u'N' || c == u'n') && At(pos_ + 1) == u'\'') return Delimited(u'\'', TokenKind::NString, start, pos_ + 2);
  if (c == u'\'') return Delimited(u'\'', TokenKind::String, start, pos_ + 1);
  if (c == u'"') return Delimited(u'"', quotedIdentifier_ ? TokenKind::QuotedName : TokenKind::String, start, pos_ + 1);
  if (c == u'[') return Delimited(u']', TokenKind::BracketName, start, pos_ + 1);
  if (IsDigit(c) || (c == u'.' && IsDigit(At(pos_ + 1)))) return Number(start);
  if (c == u'@') {
    bool global = At(pos_ + 1) == u'@';
    size_t nameStart = pos_ + (global ? 2 : 1);
    size_t end = nameStart;
    while (end < text_.size() && IsIdentifierChar(text_[end])) ++end;
    token.kind = global ? TokenKind::Global : TokenKind::Variable;
    token.text = std::u16string(text_.substr(nameStart, end - nameStart));
    Advance(end - start);
    token.raw = text_.substr(start, end - start);
    if (token.text.size() > kMaxNameLength)
      throw SqlError(Msg::IdentifierTooLong, token.text.substr(0, kMaxNameLength)).AtLine(token.line);
    return token;
  }
  if (IsIdentifierStart(c)) {
    size_t end = pos_;
    while (end < text_.size() && IsIdentifierChar(text_[end])) ++end;
    token.kind = TokenKind::Word;
    token.raw = text_.substr(start, end - start);
    token.text = std::u16string(token.raw);
    Advance(end - start);
    if (token.text.size() > kMaxNameLength)
      throw SqlError(Msg::IdentifierTooLong, token.text.substr(0, kMaxNameLength)).AtLine(token.line);
    return token;
  }
  // Two-character operators first, then any single character as a symbol.
  static constexpr std::u16string_view kPairs[] = {u"<=", u">=", u"<>", u"!=", u"!<", u"!>"};
  size_t length = 1;
  for (std::u16string_view pair : kPairs)
    if (text_.substr(pos_, 2) == pair) length = 2;
  // A surrogate pair outside any quotes is still one (stray) character.
  if (length == 1 && c >= 0xD800 && c <= 0xDBFF && At(pos_ + 1) >= 0xDC00 && At(pos_ + 1) <= 0xDFFF) length = 2;
  token.kind = TokenKind::Symbol;
  token.raw = text_.substr(start, length);
  token.text = std::u16string(token.raw);
  Advance(length);
  return token;
}

// Quoted strings and names: the closing character doubled stands for itself.
Token Lexer::Delimited(char16_t close, TokenKind kind, size_t start, size_t bodyStart) {
  Token token;
  token.kind = kind;
  token.line = line_;
  token.offset = start;
  size_t i = bodyStart;
  while (true) {
    if (i >= text_.size()) {
      throw SqlError(Msg::UnclosedQuotation, text_.substr(bodyStart)).AtLine(line_);
    }
    if (text_[i] == close) {
      if (At(i + 1) == close) {
        token.text += close;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    token.text += text_[i++];
  }
  Advance(i - start);
  token.raw = text_.substr(start, i - start);
  if ((kind == TokenKind::QuotedName || kind == TokenKind::BracketName) && token.text.size() > kMaxNameLength)
    throw SqlError(Msg::IdentifierTooLong, token.text.substr(0, kMaxNameLength)).AtLine(token.line);
  return token;
}

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

Token Lexer::Number(size_t start) {
  Token token;
  token.line = line_;
  token.offset = start;
  size_t i = start;
  if (At(i) == u'0' && (At(i + 1) == u'x' || At(i + 1) == u'X')) {
    i += 2;
    while (IsHexDigit(At(i))) ++i;
    token.kind = TokenKind::Binary;
    token.raw = text_.substr(start, i - start);
    token.text = std::u16string(token.raw.substr(2));
    Advance(i - start);
    return token;
  }
  bool decimal = false;
  while (IsDigit(At(i))) ++i;
  if (At(i) == u'.') {
    decimal = true;
    ++i;
    while (IsDigit(At(i))) ++i;
  }
  if ((At(i) == u'e' || At(i) == u'E') &&
      (IsDigit(At(i + 1)) || ((At(i + 1) == u'+' || At(i + 1) == u'-') && IsDigit(At(i + 2))))) {
    decimal = true;
    i += 2;
    while (IsDigit(At(i))) ++i;
  }
  token.kind = decimal ? TokenKind::Decimal : TokenKind::Integer;
  token.raw = text_.substr(start, i - start);
  token.text = std::u16string(token.raw);
  Advance(i - start);
  return token;
}

}  // namespace quillmoor::server
