// Writes onto the end of a string through a pointer, for formatting many
// values: room is made once for the most a value can take, and the string is
// cut back to what was written when the appender goes. Each QString::append
// would check and grow the string again.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace quillmoor::data {

class TextAppender {
 public:
  TextAppender(QString& out, qsizetype room) : out_(out) {
    const qsizetype start = out.size();
    out.resize(start + room);
    next_ = reinterpret_cast<char16_t*>(out.data()) + start;
  }
  ~TextAppender() { out_.resize(next_ - reinterpret_cast<const char16_t*>(out_.constData())); }
  TextAppender(const TextAppender&) = delete;
  TextAppender& operator=(const TextAppender&) = delete;

  void Put(char16_t c) { *next_++ = c; }
  // Pieces are short (separators, names, marks): copied in place, not by memcpy.
  void Put(QStringView text) {
    const char16_t* from = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) *next_++ = from[i];
  }
  // A non-negative value in decimal with at least width (up to 20) digits,
  // zero padded.
  void PutDigits(uint64_t value, int width) {
    if (value < 100 && width <= 2) {  // the fields of a date and a time
      if (value >= 10 || width == 2) *next_++ = static_cast<char16_t>(u'0' + value / 10);
      *next_++ = static_cast<char16_t>(u'0' + value % 10);
      return;
    }
    char16_t digits[20];
    int length = 0;
    do {
      digits[length++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (length < width && length < 20) digits[length++] = u'0';
    while (length > 0) *next_++ = digits[--length];
  }

 private:
  QString& out_;
  char16_t* next_;
};

}  // namespace quillmoor::data
