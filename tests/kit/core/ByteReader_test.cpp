/*
 * Checks that ByteReader decodes little-endian values from a bounded run of bytes and raises the
 * status code it was built with when an operation would leave that run. Catch_Try turns each raise
 * into a returned status, whose code and text are then compared. The expected values and offsets
 * follow from one shared array of ten bytes.
 */
#include "kit/core/ByteReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kit/core/Catch.h"
#include "tests/support/TestSupport.h"

namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0x80, 0x00, 0x00, 0x80};

// Only describes the status; the caller still has to release it.
std::string TextOf(Status status) {
  char text[400];
  Status_Describe(text, sizeof text, status);
  return text;
}

TEST(ByteReader, ReadsLittleEndianWordsInOrder) {
  ByteReader in(kBytes, sizeof kBytes, 0x1103, "Test");
  EXPECT_EQ(in.U8(), 0x01);
  EXPECT_EQ(in.U16(), 0x0302);
  EXPECT_EQ(in.I8(), 4);
  // FE FF reads as 0xFFFE, which is -2 once the sign is kept.
  EXPECT_EQ(in.I16(), -2);
  EXPECT_EQ(in.I32(), static_cast<int32_t>(0x80000080u));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.Offset(), sizeof kBytes);
}

TEST(ByteReader, SubReadersAndSeeksStayInsideTheirBytes) {
  ByteReader in(kBytes, sizeof kBytes, 0x1103, "Test");
  in.Skip(2);
  // Sub takes its bytes from the parent, moving it from 2 to 6, while At below uses an absolute
  // offset and leaves the parent alone.
  ByteReader sub = in.Sub(4);
  EXPECT_EQ(in.Offset(), 6u);
  EXPECT_EQ(sub.U32(), 0xFFFE0403u);
  EXPECT_STATUS(Catch_Try([&] { sub.U8(); }), 0x1103);
  ByteReader at = in.At(8, 2);
  EXPECT_EQ(at.U16(), 0x8000);
  EXPECT_EQ(in.Offset(), 6u);
  // Seeking to the very end is allowed; one byte further raises, as the Seek case below shows.
  in.Seek(sizeof kBytes);
  EXPECT_EQ(in.Remaining(), 0u);
}

// Every read, step and sub-reader past the end raises the reader's own code
// and leaves the cursor where it was; nothing past the bytes is touched.
TEST(ByteReader, OverrunsRaiseTheOwnersStatusAndNameTheContext) {
  struct Case {
    const char* name;
    // The huge counts would wrap if added to an offset: 2 + (SIZE_MAX - 1) is 0, which would pass
    // a plain end check.
    void (*op)(ByteReader&);
  } cases[] = {
      {"U32", [](ByteReader& r) { r.U32(); }},
      {"U16", [](ByteReader& r) { r.U16(); }},
      {"Skip", [](ByteReader& r) { r.Skip(4); }},
      {"Sub", [](ByteReader& r) { r.Sub(SIZE_MAX); }},
      {"At", [](ByteReader& r) { r.At(2, SIZE_MAX - 1); }},
      {"Seek", [](ByteReader& r) { r.Seek(11); }},
      {"Bytes",
       [](ByteReader& r) {
         uint8_t out[8];
         r.Bytes(out, 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader in(kBytes, sizeof kBytes, 0x1100, "preload.dat");
    // Leaves a single byte, so that even U16 overruns.
    in.Skip(9);
    Status status = Catch_Try([&] { c.op(in); });
    ASSERT_EQ(Status_Code(status), 0x1100u);
    EXPECT_NE(TextOf(status).find("preload.dat"), std::string::npos) << TextOf(status);
    Status_Release(status);
    EXPECT_EQ(in.Offset(), 9u);
  }
}

TEST(ByteReader, DataFileTextsCarryTheCorruptPrefix) {
  ByteReader in(kBytes, 2, 0x1103, "Level");
  Status status = Catch_Try([&] { in.U32(); });
  EXPECT_NE(TextOf(status).find("Data file corrupted: Level: 4 bytes wanted at offset 0 of 2"), std::string::npos)
      << TextOf(status);
  Status_Release(status);
  // A null pointer makes an empty reader, whatever length is given.
  ByteReader none(nullptr, 100, 0x1103, "Map");
  EXPECT_EQ(none.Remaining(), 0u);
}

}  // namespace
