// Appends TDS fields to a growing byte buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace quillmoor::tds {

class ByteWriter {
 public:
  // A copy of the bytes written so far.
  std::vector<uint8_t> Bytes() const { return {room_.data(), room_.data() + size_}; }
  std::span<const uint8_t> View() const { return {room_.data(), size_}; }
  size_t Size() const { return size_; }
  // Forgets the first count bytes (those sent), keeping the rest in order.
  void DropFront(size_t count) {
    std::memmove(room_.data(), room_.data() + count, size_ - count);
    size_ -= count;
  }
  void Clear() { size_ = 0; }

  void U8(uint8_t v) { *Grow(1) = v; }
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
    if (size) std::memcpy(Grow(size), data, size);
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
  // Room for count more bytes at the end, for a field written in place: the
  // caller writes every one of them.
  uint8_t* Grow(size_t count) {
    if (room_.size() - size_ < count) Enlarge(count);
    uint8_t* at = room_.data() + size_;
    size_ += count;
    return at;
  }
  // Writes a 16-bit placeholder and returns its offset for PatchU16.
  size_t ReserveU16() {
    U16(0);
    return size_ - 2;
  }
  void PatchU16(size_t offset, uint16_t v) {
    room_[offset] = static_cast<uint8_t>(v);
    room_[offset + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  // The low width bytes of v, least significant first.
  void LittleEndian(uint64_t v, size_t width) {
    uint8_t* p = Grow(std::min<size_t>(width, 8));
    for (size_t i = 0; i < width && i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // At least doubles the room, so that a long row set grows it a few times
  // rather than once a row. Out of line: every field's Grow checks the room,
  // and rarely needs more of it.
  void Enlarge(size_t count);

  // Rows append several small fields per value: the room is grown ahead of
  // them, and only the first size_ bytes of it are written, so a field costs
  // no zeroing of its bytes before they are written.
  std::vector<uint8_t> room_;
  size_t size_ = 0;
};

}  // namespace quillmoor::tds
