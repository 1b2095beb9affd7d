// The one way the kit and the game read little-endian words out of bytes
// that came from outside: data files, the preload file, the settings the
// game saves, shape byte code, surface blocks, and the map, level, creature,
// save-file and network-message readers. A cursor over (data, size) that
// raises its owner's status on any read past the end, so that a damaged or
// hostile input ends in the system's own status, never in a read outside
// its bytes.
//
//   ByteReader in(block, size, kDataCorrupt, "Level");
//   uint32_t count = in.U32();
//   ByteReader table = in.Sub(count * 8);   // raises unless count * 8 fit
//
// The overrun status carries the text "<context>: <n> bytes wanted at
// offset <o> of <size>"; with the data-file code 0x1103 it is prefixed with
// "Data file corrupted: " as every 0x1103 text is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/Status.h"

class ByteReader {
 public:
  // `context` names the file or record kind in the overrun text; it must
  // outlive the reader (a literal, or a name kept by the caller).
  ByteReader(const void* data, size_t size, StatusCode overrunCode, const char* context)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0), code_(overrunCode), context_(context) {}

  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                       (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // Copies n bytes out and steps over them.
  void Bytes(void* out, size_t n);
  // Steps over n bytes.
  void Skip(size_t n) {
    Need(n);
    pos_ += n;
  }
  // Moves to an absolute offset (the end itself allowed).
  void Seek(size_t offset) {
    if (offset > size_) Overrun(offset - pos_);
    pos_ = offset;
  }
  // A reader over the next n bytes, with this reader's status and context;
  // this reader steps over them.
  ByteReader Sub(size_t n) {
    Need(n);
    ByteReader sub(data_ + pos_, n, code_, context_);
    pos_ += n;
    return sub;
  }
  // Words at an absolute offset, leaving the cursor where it is: for records
  // whose fields are read in any order.
  uint16_t U16At(size_t offset) const { return At(offset, 2).U16(); }
  uint32_t U32At(size_t offset) const { return At(offset, 4).U32(); }

  // A reader over n bytes at an absolute offset, leaving this one where it is.
  ByteReader At(size_t offset, size_t n) const {
    if (offset > size_ || n > size_ - offset) Overrun(n, offset);
    return ByteReader(data_ + offset, n, code_, context_);
  }

  // The bytes not read yet, and where the cursor stands.
  const uint8_t* Here() const { return data_ + pos_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Offset() const { return pos_; }
  size_t Size() const { return size_; }
  bool AtEnd() const { return pos_ == size_; }
  // Whether n more bytes can be read, for callers that decide rather than raise.
  bool Has(size_t n) const { return n <= size_ - pos_; }

  // Raises this reader's status with "<context>: <detail>" (printf form).
  [[noreturn]] __attribute__((format(printf, 2, 3))) void Fail(const char* format, ...) const;

 private:
  void Need(size_t n) {
    if (n > size_ - pos_) [[unlikely]]
      Overrun(n);
  }
  [[noreturn]] void Overrun(size_t n) const { Overrun(n, pos_); }
  [[noreturn]] void Overrun(size_t n, size_t at) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  StatusCode code_;
  const char* context_;
};
