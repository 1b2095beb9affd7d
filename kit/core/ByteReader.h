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
// "Data file corrupted: " as every 0x1103 text is. The bounds are the
// platform's ByteCursor, which the network messages' reader shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/Status.h"
#include "platform/ByteCursor.h"

class ByteReader : public platform::ByteCursor<ByteReader> {
 public:
  // `context` names the file or record kind in the overrun text; it must
  // outlive the reader (a literal, or a name kept by the caller).
  ByteReader(const void* data, size_t size, StatusCode overrunCode, const char* context)
      : ByteCursor(data, size), code_(overrunCode), context_(context) {}

  // A reader over the next n bytes, with this reader's status and context;
  // this reader steps over them.
  ByteReader Sub(size_t n) {
    ByteReader sub = At(Offset(), n);
    Skip(n);
    return sub;
  }
  // Words at an absolute offset, leaving the cursor where it is: for records
  // whose fields are read in any order.
  uint16_t U16At(size_t offset) const { return At(offset, 2).U16(); }
  uint32_t U32At(size_t offset) const { return At(offset, 4).U32(); }

  // A reader over n bytes at an absolute offset, leaving this one where it is.
  ByteReader At(size_t offset, size_t n) const {
    Inside(offset, n);
    return ByteReader(ByteCursor::At(offset), n, code_, context_);
  }

  // Raises this reader's status with "<context>: <detail>" (printf form).
  [[noreturn]] __attribute__((format(printf, 2, 3))) void Fail(const char* format, ...) const;

  // Raises the overrun status: n bytes wanted at offset at.
  [[noreturn]] void Overrun(size_t n, size_t at) const;

 private:
  StatusCode code_;
  const char* context_;
};
