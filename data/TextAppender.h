// Writing text through a pointer, for formatting many values: room is made
// once for the most the values can take, then each piece is written in
// place. Each QString::append would check and grow the string again.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>

namespace quillmoor::data {

// Writes code units from `next` on, into room its owner made beforehand.
class TextWriter {
 public:
  explicit TextWriter(char16_t* next) : next_(next) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  char16_t* Next() const { return next_; }

  void Put(char16_t c) { *next_++ = c; }
  // Short pieces (separators, names, marks) are copied in place, longer
  // ones by memcpy.
  void Put(QStringView text) {
    const char16_t* from = text.utf16();
    const qsizetype size = text.size();
    if (size > 16) {
      std::memcpy(next_, from, static_cast<std::size_t>(size) * sizeof(char16_t));
      next_ += size;
      return;
    }
    for (qsizetype i = 0; i < size; ++i) *next_++ = from[i];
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
  char16_t* next_;
};

// Room for `room` more code units at the end of a string, written through
// the TextWriter it is; the string is cut back to what was written when the
// appender goes.
class TextAppender : public TextWriter {
 public:
  TextAppender(QString& out, qsizetype room) : TextWriter(EndAfterGrowing(out, room)), out_(out) {}
  ~TextAppender() { out_.resize(Next() - reinterpret_cast<const char16_t*>(out_.constData())); }

 private:
  static char16_t* EndAfterGrowing(QString& out, qsizetype room) {
    const qsizetype start = out.size();
    out.resize(start + room);
    return reinterpret_cast<char16_t*>(out.data()) + start;
  }
  QString& out_;
};

}  // namespace quillmoor::data
