// Splits T-SQL text into tokens on demand, so that the parser can switch the
// meaning of double quotation marks (SET QUOTED_IDENTIFIER) mid-batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::server {

enum class TokenKind {
  End,
  Word,         // a regular identifier or a keyword
  QuotedName,   // "name" (QUOTED_IDENTIFIER ON)
  BracketName,  // [name]
  String,       // 'text', or "text" with QUOTED_IDENTIFIER OFF
  NString,      // N'text'
  Integer,
  Decimal,      // digits with a fraction or an exponent
  Binary,       // 0x and hexadecimal digits (text keeps the digits)
  Variable,     // @name (text keeps the name without '@')
  Global,       // @@name (text keeps the name without '@@')
  Symbol,       // punctuation and operators
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::u16string text;   // names and strings decoded; symbols and words as written
  std::u16string_view raw;  // the token as written
  int32_t line = 1;
  size_t offset = 0;
};

class Lexer {
 public:
  explicit Lexer(std::u16string_view text, bool quotedIdentifier = true);
  // The next token; throws SqlError for an unclosed string, name or comment.
  Token Next();
  // Restarts scanning at offset (the start of a token handed out before).
  void Rewind(size_t offset, int32_t line);
  void SetQuotedIdentifier(bool on) { quotedIdentifier_ = on; }

 private:
  void SkipSpaceAndComments();
  Token Delimited(char16_t close, TokenKind kind, size_t start, size_t bodyStart);
  Token Number(size_t start);
  char16_t At(size_t i) const { return i < text_.size() ? text_[i] : u'\0'; }
  void Advance(size_t count);

  std::u16string_view text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  bool quotedIdentifier_;
};

}  // namespace quillmoor::server
