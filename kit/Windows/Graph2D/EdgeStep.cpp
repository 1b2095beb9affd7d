/*
 * Supplies the edge steppers with a compile-time reciprocal table, the fraction where an edge
 * meets a clip column, and the operation set of each kind.
 */
#include "kit/Windows/Graph2D/EdgeStep.h"

#include <array>

namespace {

constexpr std::array<uint32_t, kReciprocalCount + 1> MakeReciprocals() {
  std::array<uint32_t, kReciprocalCount + 1> t{};
  // Entry 0 stays 0, so an edge of no height gets zero steps.
  for (uint32_t n = 1; n <= uint32_t(kReciprocalCount); ++n) t[n] = 0x7FFFFFFFu / n;
  return t;
}

}  // namespace

constinit const std::array<uint32_t, kReciprocalCount + 1> ReciprocalTable = MakeReciprocals();

int32_t EdgeFraction(int32_t px, int32_t qx, int32_t k) {
  const int64_t a = (k >= px ? int64_t(k) - px : int64_t(px) - k) >> 1;
  const int64_t b = qx >= px ? int64_t(qx) - px : int64_t(px) - qx;
  int64_t magnitude = 0x3FFFFFFF;
  // Also keeps b = 0 out of the division. For px 0, qx 0x40000, k 0x10000: a = 0x8000, giving
  // 0x10000000, a quarter.
  if (a < b) {
    magnitude = (a << 31) / b;
    if (magnitude > 0x3FFFFFFF) magnitude = 0x3FFFFFFF;
  }
  const bool negative = (k > px) != (qx > px);
  return int32_t(negative ? -magnitude : magnitude);
}

const EdgeOperations& EdgeStep_Operations(EdgeKind kind) {
  // Indexed by EdgeKind's value, so the order must match the enum.
  static constexpr EdgeOperations kKinds[] = {
      EdgeKindOps<PlainWords>::kOperations,         EdgeKindOps<ColourWords>::kOperations,
      EdgeKindOps<ColourFogWords>::kOperations,     EdgeKindOps<TextureWords>::kOperations,
      EdgeKindOps<TextureColourWords>::kOperations, EdgeKindOps<TextureColourFogWords>::kOperations,
  };
  return kKinds[int(kind)];
}
