// The bounds-checked cursor under every reader of little-endian words from
// bytes that came from outside: the kit's ByteReader (which raises its
// owner's status on a read past the end) and, in the platform layer, which
// has no statuses, the WireReader of network messages (which records the
// fault and lets its caller decide).
//
// Derived supplies `void Overrun(size_t wanted, size_t at) const`; a Derived
// whose Overrun never returns pays nothing for the fault path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

template <class Derived>
class ByteCursor {
 public:
  uint8_t U8() {
    if (!Need(1)) return 0;
    return data_[pos_++];
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    const uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                       (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  // Copies n bytes out and steps over them (zeros past the end).
  void Bytes(void* out, size_t n) {
    if (!Need(n)) {
      if (n) std::memset(out, 0, n);
      return;
    }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }
  // Steps over n bytes.
  void Skip(size_t n) {
    if (Need(n)) pos_ += n;
  }
  // Moves to an absolute offset (the end itself allowed).
  void Seek(size_t offset) {
    if (offset > size_) return Self().Overrun(offset - pos_, pos_);
    pos_ = offset;
  }

  // The bytes not read yet, and where the cursor stands.
  const uint8_t* Here() const { return data_ + pos_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Offset() const { return pos_; }
  size_t Size() const { return size_; }
  bool AtEnd() const { return pos_ == size_; }
  // Whether n more bytes can be read, for callers that decide rather than raise.
  bool Has(size_t n) const { return n <= size_ - pos_; }

 protected:
  ByteCursor(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  bool Need(size_t n) {
    if (n > size_ - pos_) [[unlikely]] {
      Self().Overrun(n, pos_);
      return false;
    }
    return true;
  }
  // Whether n bytes at an absolute offset lie inside, reporting when not.
  bool Inside(size_t offset, size_t n) const {
    if (offset > size_ || n > size_ - offset) [[unlikely]] {
      Self().Overrun(n, offset);
      return false;
    }
    return true;
  }
  const uint8_t* At(size_t offset) const { return data_ + offset; }

 private:
  const Derived& Self() const { return static_cast<const Derived&>(*this); }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// For messages that are dropped, never raised about: a read past the end
// gives 0 and leaves the reader failed; the caller asks Whole() at the end.
class WireReader : public ByteCursor<WireReader> {
 public:
  WireReader(const void* data, size_t size) : ByteCursor(data, size) {}
  // Nothing was read past the end.
  bool Ok() const { return !failed_; }
  // Every byte was read, and nothing past the end.
  bool Whole() const { return Ok() && AtEnd(); }
  void Overrun(size_t, size_t) const { failed_ = true; }

 private:
  mutable bool failed_ = false;
};

}  // namespace platform
