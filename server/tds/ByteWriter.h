// Appends TDS fields to a growing byte buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmoor::tds {

class ByteWriter {
 public:
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { LittleEndian(v, 2); }
  void U32(uint32_t v) { LittleEndian(v, 4); }
  void U64(uint64_t v) { LittleEndian(v, 8); }
  void UnsignedLE(uint64_t v, size_t width) { LittleEndian(v, width); }
  void U16BE(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32BE(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<uint8_t>(v >> shift));
  }
  void Raw(const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Utf16(std::u16string_view text) {
    for (char16_t c : text) U16(static_cast<uint16_t>(c));
  }
  // B_VARCHAR: at most 255 code units; longer names are cut, as the field allows no more.
  void BVarChar(std::u16string_view text) {
    if (text.size() > 255) text = text.substr(0, 255);
    U8(static_cast<uint8_t>(text.size()));
    Utf16(text);
  }
  void UsVarChar(std::u16string_view text) {
    if (text.size() > 65535) text = text.substr(0, 65535);
    U16(static_cast<uint16_t>(text.size()));
    Utf16(text);
  }
  // Room for count more bytes at the end, for a field written in place.
  uint8_t* Grow(size_t count) {
    const size_t at = bytes_.size();
    bytes_.resize(at + count);
    return bytes_.data() + at;
  }
  // Writes a 16-bit placeholder and returns its offset for PatchU16.
  size_t ReserveU16() {
    U16(0);
    return bytes_.size() - 2;
  }
  void PatchU16(size_t offset, uint16_t v) {
    bytes_[offset] = static_cast<uint8_t>(v);
    bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  // The low width bytes of v, least significant first, in one insertion:
  // rows append several such fields per value.
  void LittleEndian(uint64_t v, size_t width) {
    uint8_t bytes[8];
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    bytes_.insert(bytes_.end(), bytes, bytes + std::min<size_t>(width, 8));
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace quillmoor::tds
