// Edge steppers: the five edge operations of every span row, in six kinds,
// one per set of interpolants a row carries, so that no row walks words it
// does not use. Integer 16.16 arithmetic with 64-bit products; divisions by
// a row or pixel count go through the reciprocal table.
#pragma once

#include <array>
#include <cstdint>

#include "kit/Windows/Graph2D/ScanConvert.h"

inline constexpr int32_t kReciprocalCount = 2560;
// Entry n = floor(0x7FFFFFFF / n); entry 0 = 0.
extern const std::array<uint32_t, kReciprocalCount + 1> ReciprocalTable;

inline uint32_t Reciprocal(int64_t n) {
  if (n >= 0 && n <= kReciprocalCount) return ReciprocalTable[n];
  return n > 0 ? uint32_t(0x7FFFFFFF / n) : 0;
}

// floor(d x R / 2^31), low 32 bits; d is a difference of two words, taken
// in 64 bits.
inline int32_t EdgeStep(int64_t difference, uint32_t reciprocal) {
  return int32_t(uint32_t(uint64_t((difference * int64_t(reciprocal)) >> 31)));
}
// The same, rounded toward zero unless exact: x, u, v and fog.
inline int32_t EdgeStepAdjusted(int64_t difference, uint32_t reciprocal) {
  const int32_t s = EdgeStep(difference, reciprocal);
  return s < 0 ? s + 1 : s;
}

// The signed fraction (2.30) of column k between P.x and Q.x, limited to
// just under 1.0 in size.
int32_t EdgeFraction(int32_t px, int32_t qx, int32_t k);
// P.w plus (Q.w - P.w) x t / 2^30, rounded down.
inline int32_t EdgeInterpolate(int32_t p, int32_t q, int32_t t) {
  const int64_t d = int64_t(q) - int64_t(p);
  return int32_t(uint32_t(p) + uint32_t(uint64_t((d * (int64_t(t) * 2)) >> 31)));
}

enum class EdgeKind : int { Plain, Colour, ColourFog, Texture, TextureColour, TextureColourFog };

// The five operations of one kind (the Span operation belongs to the row).
struct EdgeOperations {
  SetupEdgeFunction SetupEdge;
  ClipEdgeXFunction ClipEdgeX;
  ClampVertexXFunction ClampVertexX;
  AdvanceEdgeFunction AdvanceEdge;
  EdgeToVertexFunction EdgeToVertex;
};
const EdgeOperations& EdgeStep_Operations(EdgeKind kind);

// The vertex words a kind carries, in stepper order (x first). The stepper
// holds value i at word i and its step at word count + i.
template <int... Words>
struct EdgeWords {
  static constexpr int kCount = sizeof...(Words);
  static constexpr int kWord[kCount] = {Words...};
  static constexpr int Index(int word) {
    for (int i = 0; i < kCount; ++i)
      if (kWord[i] == word) return i;
    return -1;
  }
};
using PlainWords = EdgeWords<4>;
using ColourWords = EdgeWords<4, 0, 1, 2, 3>;
using ColourFogWords = EdgeWords<4, 0, 1, 2, 3, 8>;
using TextureWords = EdgeWords<4, 6, 7>;
using TextureColourWords = EdgeWords<4, 6, 7, 0, 1, 2, 3>;
using TextureColourFogWords = EdgeWords<4, 6, 7, 0, 1, 2, 3, 8>;

// x, u, v and the fog amount round their steps toward zero.
constexpr bool EdgeWordAdjusted(int word) { return word == 4 || word == 6 || word == 7 || word == 8; }

template <class W>
struct EdgeKindOps {
  static void SetupEdge(EdgeStepper* s, const ScanVertex* from, const ScanVertex* to) {
    const int64_t dy = int64_t(to->w[kVertexY]) - from->w[kVertexY];
    if (dy < 0) return;
    const uint32_t r = Reciprocal(dy);
    for (int i = 0; i < W::kCount; ++i) {
      const int word = W::kWord[i];
      const int64_t d = int64_t(to->w[word]) - from->w[word];
      s->w[i] = from->w[word];
      s->w[W::kCount + i] = EdgeWordAdjusted(word) ? EdgeStepAdjusted(d, r) : EdgeStep(d, r);
    }
  }
  static void ClipEdgeX(ScanVertex* out, const ScanVertex* from, const ScanVertex* to, int32_t k) {
    const int32_t t = EdgeFraction(from->w[kVertexX], to->w[kVertexX], k);
    out->w[kVertexY] = EdgeInterpolate(from->w[kVertexY], to->w[kVertexY], t);
    for (int i = 1; i < W::kCount; ++i) {
      const int word = W::kWord[i];
      out->w[word] = EdgeInterpolate(from->w[word], to->w[word], t);
    }
    out->w[kVertexX] = k;
  }
  static void ClampVertexX(ScanVertex* v, const EdgeStepper* other, int32_t k) {
    if (W::kCount > 1) {
      if (other->w[0] == k) {
        for (int i = 1; i < W::kCount; ++i) v->w[W::kWord[i]] = other->w[i];
      } else {
        const int32_t t = EdgeFraction(v->w[kVertexX], other->w[0], k);
        for (int i = 1; i < W::kCount; ++i) {
          const int word = W::kWord[i];
          v->w[word] = EdgeInterpolate(v->w[word], other->w[i], t);
        }
      }
    }
    v->w[kVertexX] = k;
  }
  static void AdvanceEdge(EdgeStepper* s, int32_t rows) {
    for (int i = 0; i < W::kCount; ++i)
      s->w[i] = int32_t(uint32_t(s->w[i]) + uint32_t(s->w[W::kCount + i]) * uint32_t(rows));
  }
  static void EdgeToVertex(ScanVertex* out, const EdgeStepper* s) {
    for (int i = 0; i < W::kCount; ++i) out->w[W::kWord[i]] = s->w[i];
  }
  static constexpr EdgeOperations kOperations = {SetupEdge, ClipEdgeX, ClampVertexX, AdvanceEdge, EdgeToVertex};
};
