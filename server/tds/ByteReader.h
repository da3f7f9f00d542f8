// Bounds-checked reading of TDS fields from a byte span.
//
// Every read checks what is left first and throws DecodeError when the input
// is too short, so a decoder built on it cannot read past its input whatever
// the bytes say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace quillmoor::tds {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  uint8_t U8() { return Take(1)[0]; }
  uint8_t PeekU8() const {
    if (AtEnd()) throw DecodeError("message ends inside a field");
    return bytes_[position_];
  }
  uint16_t U16() { return static_cast<uint16_t>(LittleEndian(2)); }
  uint32_t U32() { return static_cast<uint32_t>(LittleEndian(4)); }
  uint64_t U64() { return LittleEndian(8); }
  uint64_t UnsignedLE(size_t width) { return LittleEndian(width); }
  uint16_t U16BE() {
    auto b = Take(2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
  }
  uint32_t U32BE() {
    auto b = Take(4);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  }

  std::span<const uint8_t> Take(size_t count) {
    if (count > Remaining()) throw DecodeError("message ends inside a field");
    auto part = bytes_.subspan(position_, count);
    position_ += count;
    return part;
  }
  void Skip(size_t count) { Take(count); }

  // count UTF-16LE code units, taken as they are (unpaired surrogates too).
  std::u16string Utf16(size_t count) {
    if (count > Remaining() / 2) throw DecodeError("text runs past the end of the message");
    auto raw = Take(count * 2);
    std::u16string text(count, u'\0');
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return text;
  }
  // B_VARCHAR and US_VARCHAR: a length in code units, then the text.
  std::u16string BVarChar() { return Utf16(U8()); }
  std::u16string UsVarChar() { return Utf16(U16()); }

 private:
  uint64_t LittleEndian(size_t width) {
    auto b = Take(width);
    uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | b[i];
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace quillmoor::tds
