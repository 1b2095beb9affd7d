/*
 * Formats the text of a failed read and raises it as a status: Fail and Overrun write the detail,
 * and Raise puts the context in front and throws.
 */
#include "kit/core/ByteReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/core/Catch.h"

namespace {

constexpr StatusCode kDataFileCorrupt = 0x1103;

[[noreturn]] void Raise(StatusCode code, const char* context, const char* detail) {
  char text[320];
  // Text beyond the buffer is cut. Code 0x1103 with context "Level" gives "Data file corrupted:
  // Level: 8 bytes wanted at offset 12 of 16".
  std::snprintf(text, sizeof text, "%s%s: %s", code == kDataFileCorrupt ? "Data file corrupted: " : "",
                context ? context : "data", detail);
  Status_Throw(Status_MakeText(code, text));
  __builtin_unreachable();
}

}  // namespace

void ByteReader::Fail(const char* format, ...) const {
  char detail[240];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  Raise(code_, context_, detail);
}

void ByteReader::Overrun(size_t n, size_t at) const {
  char detail[160];
  std::snprintf(detail, sizeof detail, "%zu bytes wanted at offset %zu of %zu", n, at, Size());
  Raise(code_, context_, detail);
}
