// The shape byte-code: one Shape record is a 32-byte header, the collision
// program, the source vertex and normal tables and the drawing program. All
// fields are little-endian; records are read through copies, never cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ModelHeader {
  int32_t radius;
  uint16_t drawLength;      // drawing program, in 16-bit words; 0 draws nothing
  uint8_t collisionLength;  // collision program, in 4-byte units
  uint8_t flags;
  uint16_t vertexSlots;
  uint16_t vertexCount;
  uint16_t colourSlots;
  uint16_t collisionRadius;
  // The range words: which slots the draw prepares.
  uint16_t projectFirst;
  uint16_t worldFirst;
  uint16_t pairStart;
  uint16_t worldEnd;
  uint16_t projectEnd;
  uint16_t lightFirst;
  uint16_t lightPairStart;
  uint16_t lightEnd;
};
static_assert(sizeof(ModelHeader) == 32);
static_assert(offsetof(ModelHeader, vertexSlots) == 8 && offsetof(ModelHeader, projectFirst) == 16 &&
              offsetof(ModelHeader, lightEnd) == 30);

inline constexpr uint8_t kModelNeverFogged = 0x20;
inline constexpr uint8_t kModelNoName = 0x40;
inline constexpr size_t kModelHeaderBytes = 32;
inline constexpr size_t kModelVertexBytes = 6;

// The eight range words as a unit, in header order.
struct ModelRanges {
  uint16_t projectFirst, worldFirst, pairStart, worldEnd, projectEnd, lightFirst, lightPairStart, lightEnd;
};

static_assert(sizeof(ModelRanges) == 16);

inline ModelHeader Model_ReadHeader(const void* record) {
  ModelHeader h;
  std::memcpy(&h, record, sizeof h);
  return h;
}

// The eight range words a child command carries, laid out as the header's.
inline ModelRanges Model_ReadRanges(const void* words) {
  ModelRanges r;
  std::memcpy(&r, words, sizeof r);
  return r;
}

inline ModelRanges Model_HeaderRanges(const ModelHeader& h) {
  return {h.projectFirst, h.worldFirst, h.pairStart,      h.worldEnd,
          h.projectEnd,   h.lightFirst, h.lightPairStart, h.lightEnd};
}

// Normals: two lit colour slots each after the two ambient ones.
inline uint32_t Model_NormalCount(const ModelHeader& h) { return h.colourSlots >= 2 ? (h.colourSlots - 2u) / 2u : 0u; }

inline size_t Model_SourceVertexOffset(const ModelHeader& h) { return kModelHeaderBytes + 4u * h.collisionLength; }
inline size_t Model_NormalOffset(const ModelHeader& h) {
  return Model_SourceVertexOffset(h) + kModelVertexBytes * h.vertexCount;
}
inline size_t Model_DrawProgramOffset(const ModelHeader& h) {
  return Model_NormalOffset(h) + kModelVertexBytes * Model_NormalCount(h);
}
// The whole record, which is how a reader finds the next one.
inline size_t Model_RecordLength(const ModelHeader& h) { return Model_DrawProgramOffset(h) + 2u * h.drawLength; }

// Value words: constants (plain or inverted), variables and channels.
inline constexpr uint16_t kValueKindMask = 0x00C0;
inline constexpr uint16_t kValueInverted = 0x0040;
inline constexpr uint16_t kValueChannel = 0x0080;
inline constexpr uint16_t kValueVariable = 0x00C0;

// The constant of a value word of kind 0 or 1: the bits 0, 1 and 8 to 15
// turned left by bits 2 to 5, inverted for kind 1.
inline uint16_t Model_ConstantValue(uint16_t word) {
  const uint32_t m = word & 0xFF03u;
  const uint32_t k = (word >> 2) & 15u;
  const uint32_t v = ((m << k) | (m >> ((16u - k) & 15u))) & 0xFFFFu;
  const uint32_t value = k == 0 ? m : v;
  return static_cast<uint16_t>((word & kValueInverted) ? ~value : value);
}

// Drawing opcodes by name, for the assembler and the tables.
enum ModelOpcode : uint8_t {
  kOpEnd = 0,
  kOpFan = 1,
  kOpLine = 2,
  kOpOrientPermuted = 3,
  kOpOrientLookAt = 4,
  kOpChild = 5,
  kOpSkipList = 6,
  kOpBeam = 7,
  kOpJump = 8,
  kOpChildAimed = 9,
  kOpJumpFacing = 11,
  kOpSubModel = 14,
  kOpOrientReset = 15,
  kOpOrientApply = 16,
  kOpJumpDepth = 19,
  kOpSortedSubList = 21,
  kOpJumpDiffer = 22,
  kOpSpriteFlat = 24,
  kOpSpriteLit = 25,
  kOpSpriteTextured = 26,
  kOpSpriteTexturedLit = 27,
  kOpRotate = 28,
  kOpTransform = 32,
  kOpReflect = 33,
  kOpJitter = 34,
  kOpMidpoint = 35,
  kOpParallelogram = 36,
  kOpSum = 37,
  kOpLerp = 38,
  kOpBezier = 39,
  kOpLerp2 = 40,
  kOpBezier2 = 41,
  kOpOwnPoint = 42,
  kOpShadowVertical = 43,
  kOpShadowSlanted = 44,
  kOpObjectPoint = 45,
  kOpGouraudTri = 208,
  kOpGouraudTexTri = 210,
  kOpGouraudQuad = 212,
  kOpGouraudTexQuad = 214,
  kOpFlatTri = 216,
  kOpTexTri = 218,
  kOpLitTri = 220,
  kOpTexLitTri = 222,
  kOpFlatQuad = 224,
  kOpTexQuad = 226,
  kOpLitQuad = 228,
  kOpTexLitQuad = 230,
  kOpGroupFarthest = 232,
  kOpGroupNearest = 233,
  kOpGroupVertex = 234,
  kOpGroupObject = 235,
  kOpGroupLast = 236,
  kOpGroupConstant = 237,
  kOpGroupVertexOffset = 238,
  kOpGroupEnd = 239,
  kOpAdd = 240,
  kOpSub = 241,
  kOpMul = 242,
  kOpDiv = 243,
  kOpShr = 244,
  kOpShl = 245,
  kOpMax = 246,
  kOpBelow = 247,
  kOpFrac = 248,
  kOpSar = 249,
  kOpChannel = 250,
  kOpZeroIfAbove = 251,
  kOpZeroIfBelow = 252,
  kOpSin = 253,
  kOpCos = 254,
  kOpAnd = 255,
};

// Polygon flags (argument byte of 208 to 230).
inline constexpr uint8_t kPolyCull = 0x01;
inline constexpr uint8_t kPolyReverse = 0x02;
inline constexpr uint8_t kPolyMirrorPair = 0x04;
