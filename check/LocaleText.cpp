#include "check/LocaleText.h"

#include <iconv.h>
#include <langinfo.h>

#include <stdexcept>

namespace quillmoor::check {

QString LocaleEncoding() { return QString::fromLatin1(nl_langinfo(CODESET)); }

namespace {

// One iconv descriptor from UTF-32 to the locale's codeset, closed with the object.
class ToLocale {
 public:
  ToLocale() : descriptor_(iconv_open(nl_langinfo(CODESET), "UTF-32LE")) {
    if (descriptor_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("the locale's encoding ") + nl_langinfo(CODESET) + " has no converter");
  }
  ~ToLocale() { iconv_close(descriptor_); }
  ToLocale(const ToLocale&) = delete;
  ToLocale& operator=(const ToLocale&) = delete;

  // Appends one code point; false when the codeset cannot hold it.
  bool Append(char32_t point, QByteArray& out) {
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state per character
    char input[4] = {static_cast<char>(point & 0xFF), static_cast<char>((point >> 8) & 0xFF),
                     static_cast<char>((point >> 16) & 0xFF), static_cast<char>((point >> 24) & 0xFF)};
    char output[16];
    char* in = input;
    char* outPos = output;
    size_t inLeft = sizeof input, outLeft = sizeof output;
    if (iconv(descriptor_, &in, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1)) return false;
    out.append(output, outPos - output);
    return true;
  }

 private:
  iconv_t descriptor_;
};

}  // namespace

QByteArray ToLocaleEncoding(const QString& text) {
  ToLocale converter;
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t point = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      point = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    } else if (text[i].isSurrogate()) {
      bytes += '?';
      continue;
    }
    if (!converter.Append(point, bytes)) bytes += '?';
  }
  return bytes;
}

}  // namespace quillmoor::check
