/*
 * Turns a triangle or quad in the vertex pool into spans, row by row. Renderer_ScanConvert builds
 * two edge chains from the top vertex and passes them straight to Scan if the polygon lies within
 * the left, right and top bounds. Otherwise the chains are cut at the top, split at the clip
 * columns and joined again by Rebuild. New vertices are taken from the pool behind the polygon's
 * own. Chain buffers 0 and 1 hold the chains, 2 and 3 the split pieces, and Rebuild then
 * overwrites 0 and 1. The clip bottom is simply where the walk stops.
 */
#include "kit/Windows/Graph2D/ScanConvert.h"

#include <algorithm>

#include "kit/Windows/Graph2D/Renderer.h"

namespace {

struct ClipBounds {
  int32_t left, right, top, bottom;  // left and right in 16.16
};

// Columns are moved to 16.16 to compare directly with a vertex's x: column 320 becomes 0x01400000.
// Rows stay whole numbers.
ClipBounds Bounds(const Renderer& r) {
  return {int32_t(uint32_t(uint16_t(r.clip.left)) << 16), int32_t(uint32_t(uint16_t(r.clip.right)) << 16), r.clip.top,
          r.clip.bottom};
}

// The next free record of the pool, or null when it is used up (a chain
// that cannot be built draws nothing).
ScanVertex* NewVertex(Renderer& r) {
  // Renderer_ScanConvert restarts vertexCount at the polygon's own vertex count, so records handed
  // out here never overwrite those vertices.
  if (r.vertexCount >= kVertexPoolSize) return nullptr;
  return &r.vertexPool[r.vertexCount++];
}

// The top clip's fraction: t << 31 divided by dy, saturating.
int32_t TopFraction(int64_t t, int64_t dy) {
  const int64_t mt = t < 0 ? -t : t, mdy = dy < 0 ? -dy : dy;
  // A fraction of one does not fit 31 fraction bits, so it saturates. This also catches dy = 0
  // before the division. A quarter, t = 1 and dy = 4, gives 0x20000000.
  if (mt >= mdy) return (t < 0) == (dy < 0) ? 0x7FFFFFFF : int32_t(0x80000000u);
  return int32_t((t << 31) / dy);
}

// Edges in order down the screen, in a buffer that belongs to the renderer.
struct Chain {
  ScanEdge* edges;
  uint32_t count;
};

// Walks both chains down the screen and hands each row to the span row.
void Scan(Renderer& r, const Chain& a, const Chain& b, uint8_t* frameBuffer, int32_t pitch, int32_t bottom) {
  const SpanRow& row = *r.currentSpanRow;
  EdgeStepper sa, sb;
  uint32_t i = 0, j = 0;
  row.SetupEdge(&sa, a.edges[0].from, a.edges[0].to);
  row.SetupEdge(&sb, b.edges[0].from, b.edges[0].to);
  // Taken from chain A alone, so both chains must start on the same row.
  int32_t y = a.edges[0].from->w[kVertexY];
  uint8_t* address = frameBuffer + int64_t(y) * pitch;
  for (;;) {
    // The next row where either edge ends or the clip bottom lies. That row itself is left to the
    // following edges, so no row is drawn twice.
    const int32_t yend = std::min({a.edges[i].to->w[kVertexY], b.edges[j].to->w[kVertexY], bottom});
    if (y < yend) {
      // Rows takes the whole stretch at once and brings y to yend, so the loop below then has
      // nothing to do. Scan never steps sa and sb itself; that is left to Rows and Span.
      if (const SpanRowsFunction rows = r.currentSpanRow->Rows) {
        rows(r, address, pitch, yend - y, &sa, &sb);
        address += int64_t(yend - y) * pitch;
        y = yend;
      }
    }
    const SpanFunction span = r.currentSpanRow->Span;
    for (; y < yend; ++y) {
      // Compared anew on each row, because either chain may be the left one.
      if (sa.w[0] < sb.w[0]) {
        span(r, address, &sa, &sb);
      } else {
        span(r, address, &sb, &sa);
      }
      address += pitch;
    }
    y = std::max(y, yend);
    if (yend >= bottom) return;
    // Only a side whose edge has ended moves on; the other keeps its stepper. A flat edge gives an
    // empty stretch and is passed over on the next turn.
    if (a.edges[i].to->w[kVertexY] <= yend) {
      if (++i >= a.count) return;
      row.SetupEdge(&sa, a.edges[i].from, a.edges[i].to);
    }
    if (b.edges[j].to->w[kVertexY] <= yend) {
      if (++j >= b.count) return;
      row.SetupEdge(&sb, b.edges[j].from, b.edges[j].to);
    }
  }
}

void Clamp(const SpanRow& row, const ClipBounds& c, ScanVertex* v, const EdgeStepper* other) {
  // Both bounds are inclusive here, and a vertex between them is left alone. The other side's
  // stepper goes along so that the span row can use it when moving the vertex.
  if (v->w[kVertexX] < c.left) {
    row.ClampVertexX(v, other, c.left);
  } else if (v->w[kVertexX] > c.right) {
    row.ClampVertexX(v, other, c.right);
  }
}

bool Outside(uint32_t a, uint32_t b) {
  // The codes are single bits, so the sum equals left or right only if both sides lie there. Left
  // with right gives 5 and counts as visible, since the polygon then spans the clip columns.
  const uint32_t s = a | b;
  return s == kSideLeft || s == kSideRight;
}

// Rebuilds the visible part of the split chains into chains A and B,
// every vertex inside the clip columns; false when nothing is visible.
bool Rebuild(Renderer& r, const ClipBounds& c, const ScanEdge* pa, uint32_t na, const ScanEdge* pb, uint32_t nb,
             Chain* outA, Chain* outB) {
  const SpanRow& row = *r.currentSpanRow;
  uint32_t i = 0, j = 0;
  int32_t y = pa[0].from->w[kVertexY];
  // Skips the rows at the start where both sides are beyond the same column. Pieces ending on the
  // same row are passed together.
  while (Outside(pa[i].side, pb[j].side)) {
    y = std::min(pa[i].to->w[kVertexY], pb[j].to->w[kVertexY]);
    if (pa[i].to->w[kVertexY] == y) ++i;
    if (pb[j].to->w[kVertexY] == y) ++j;
    if (i >= na || j >= nb) return false;
  }

  EdgeStepper sa, sb;
  row.SetupEdge(&sa, pa[i].from, pa[i].to);
  row.SetupEdge(&sb, pb[j].from, pb[j].to);
  // The skipping may stop in the middle of a longer piece, so its stepper is brought down to row
  // y.
  if (y > pa[i].from->w[kVertexY]) row.AdvanceEdge(&sa, y - pa[i].from->w[kVertexY]);
  if (y > pb[j].from->w[kVertexY]) row.AdvanceEdge(&sb, y - pb[j].from->w[kVertexY]);

  // Chains 0 and 1 can be reused, as the split pieces point to vertices in the pool and not to the
  // old edges.
  ScanEdge* ra = r.chains[0];
  ScanEdge* rb = r.chains[1];
  uint32_t ka = 0, kb = 0;
  auto fromStepper = [&](const EdgeStepper& s, int32_t atRow) -> ScanVertex* {
    ScanVertex* v = NewVertex(r);
    if (!v) return nullptr;
    row.EdgeToVertex(v, &s);
    // Written after EdgeToVertex, so the row is exactly the one asked for.
    v->w[kVertexY] = atRow;
    return v;
  };
  ra[0].from = fromStepper(sa, y);
  rb[0].from = fromStepper(sb, y);
  if (!ra[0].from || !rb[0].from) return false;
  Clamp(row, c, ra[0].from, &sb);
  Clamp(row, c, rb[0].from, &sa);

  int32_t ynext;
  for (;;) {
    ynext = std::min(pa[i].to->w[kVertexY], pb[j].to->w[kVertexY]);
    // Decided before ynext is limited to the clip bottom, so these mean that the piece truly ends
    // there.
    const bool moveA = pa[i].to->w[kVertexY] == ynext;
    const bool moveB = pb[j].to->w[kVertexY] == ynext;
    ynext = std::min(ynext, c.bottom);
    // Both steppers move before any exit below, so after the loop they stand at ynext, where the
    // last edges are closed.
    row.AdvanceEdge(&sa, ynext - y);
    row.AdvanceEdge(&sb, ynext - y);
    if (ynext >= c.bottom) break;
    y = ynext;
    if (moveA && i + 1 >= na) break;
    if (moveB && j + 1 >= nb) break;
    if (moveA) ++i;
    if (moveB) ++j;
    // Once both sides are beyond the same column the shape is closed here. The steppers still
    // belong to the old pieces, as SetupEdge comes later.
    if (Outside(pa[i].side, pb[j].side)) break;
    // Leaves room for one more edge on each side, so ka and kb cannot pass the last index, 9.
    if (ka + 1 >= kChainLength || kb + 1 >= kChainLength) return false;

    // The rebuilt edges of the sides that move on end here.
    auto endHere = [&](const ScanEdge& old, const EdgeStepper& own, const EdgeStepper& other) -> ScanVertex* {
      ScanVertex* v;
      if (old.to->w[kVertexY] <= y) {
        // Copied, because Clamp may change it and the original is still shared with other pieces.
        v = NewVertex(r);
        if (!v) return nullptr;
        *v = *old.to;
      } else {
        v = fromStepper(own, y);
        if (!v) return nullptr;
      }
      Clamp(row, c, v, &other);
      return v;
    };
    // Both ends are made before either stepper is set up again, since each is clamped against the
    // other side's old values.
    if (moveA && !(ra[ka].to = endHere(pa[i - 1], sa, sb))) return false;
    if (moveB && !(rb[kb].to = endHere(pb[j - 1], sb, sa))) return false;
    if (moveA) row.SetupEdge(&sa, pa[i].from, pa[i].to);
    if (moveB) row.SetupEdge(&sb, pb[j].from, pb[j].to);
    auto startHere = [&](const ScanEdge& old, const ScanEdge& now, ScanVertex* end, const EdgeStepper& own,
                         const EdgeStepper& other) -> ScanVertex* {
      // Joined pieces share the clamped end vertex, so the chain stays connected. Otherwise a new
      // start is taken from the new stepper.
      if (now.from == old.to) return end;
      ScanVertex* v = fromStepper(own, y);
      if (v) Clamp(row, c, v, &other);
      return v;
    };
    if (moveA) {
      ++ka;
      if (!(ra[ka].from = startHere(pa[i - 1], pa[i], ra[ka - 1].to, sa, sb))) return false;
    }
    if (moveB) {
      ++kb;
      if (!(rb[kb].from = startHere(pb[j - 1], pb[j], rb[kb - 1].to, sb, sa))) return false;
    }
  }

  // The last edge of each side is still open and ends at ynext, the clip bottom or the row where
  // the loop stopped.
  ra[ka].to = fromStepper(sa, ynext);
  rb[kb].to = fromStepper(sb, ynext);
  if (!ra[ka].to || !rb[kb].to) return false;
  Clamp(row, c, ra[ka].to, &sb);
  Clamp(row, c, rb[kb].to, &sa);
  *outA = {ra, ka + 1};
  *outB = {rb, kb + 1};
  return true;
}

}  // namespace

void Renderer_SplitQuad(Renderer& r, uint8_t* frameBuffer, int32_t pitch, uint32_t which) {
  // The four vertices are copied out before the pool is rewritten.
  const ScanEdge* chain = r.chains[which == 1 ? 0 : 1];
  // Reads three edges, so the chosen chain must have at least three; Renderer_ScanConvert checks
  // this before calling.
  const ScanVertex t0 = *chain[0].from, t1 = *chain[0].to, t2 = *chain[1].to, t3 = *chain[2].to;
  ScanVertex* v = r.vertexPool;
  v[0] = t0;
  v[1] = t1;
  v[2] = t3;
  // With three vertices the call cannot come back here, as only quads are split. It does rebuild
  // the chains, which is why the vertices are held in locals.
  Renderer_ScanConvert(r, 3, frameBuffer, pitch);
  v[0] = t2;
  v[1] = t1;
  v[2] = t3;
  Renderer_ScanConvert(r, 3, frameBuffer, pitch);
}

uint32_t Renderer_ClipChainTop(Renderer& r, ScanEdge* chain, uint32_t count) {
  const int32_t clipTop = r.clip.top;
  int32_t ytop = std::max(chain[0].from->w[kVertexY], clipTop);
  uint32_t kept = 0;
  for (uint32_t e = 0; e < count; ++e) {
    ScanVertex* from = chain[e].from;
    ScanVertex* to = chain[e].to;
    const int32_t fy = from->w[kVertexY], ty = to->w[kVertexY];
    // An edge that starts above the limit is dropped if it also ends at or above it, and is
    // otherwise given a new start on the limit.
    if (fy < ytop) {
      if (ty <= ytop) continue;
      ScanVertex* n = NewVertex(r);
      if (!n) return 0;
      const int32_t f = TopFraction(int64_t(ytop) - fy, int64_t(ty) - fy);
      for (int w = 0; w < 9; ++w) {
        if (w == kVertexY) continue;
        const int64_t d = int64_t(to->w[w]) - from->w[w];
        // Linear interpolation by the 31-bit fraction, added unsigned so it wraps instead of
        // overflowing. From row -10 to 30 with the limit at 0, a word going from 100 to 500
        // becomes 200.
        n->w[w] = int32_t(uint32_t(from->w[w]) + uint32_t(uint64_t((d * f) >> 31)));
      }
      n->w[kVertexY] = ytop;
      // Writing in place works because kept never runs ahead of e, and this edge's pointers were
      // already read.
      chain[kept++] = {n, to, 0};
    } else if (ty > ytop) {
      chain[kept++] = {from, to, 0};
      // Raising the limit drops later edges that end no lower than this one.
      ytop = ty;
    }
  }
  return kept;
}

uint32_t Renderer_SplitChainX(Renderer& r, ScanEdge* out, const ScanEdge* chain, uint32_t count) {
  const SpanRow& row = *r.currentSpanRow;
  const ClipBounds c = Bounds(r);
  uint32_t n = 0;
  auto at = [&](ScanVertex* from, ScanVertex* to, int32_t column) -> ScanVertex* {
    ScanVertex* v = NewVertex(r);
    if (v) row.ClipEdgeX(v, from, to, column);
    return v;
  };
  for (uint32_t e = 0; e < count; ++e) {
    ScanVertex* from = chain[e].from;
    ScanVertex* to = chain[e].to;
    const int32_t fx = from->w[kVertexX], tx = to->w[kVertexX];
    // One edge can yield three pieces, so the room is checked before any is written. Zero tells
    // the caller to draw nothing.
    if (n + 3 > kChainLength) return 0;
    if (fx < c.left) {
      if (tx <= c.left) {
        out[n++] = {from, to, kSideLeft};
        continue;
      }
      ScanVertex* n1 = at(from, to, c.left);
      if (!n1) return 0;
      out[n++] = {from, n1, kSideLeft};
      if (tx <= c.right) {
        out[n++] = {n1, to, kSideInside};
        continue;
      }
      ScanVertex* n2 = at(from, to, c.right);
      if (!n2) return 0;
      // An edge crossing the whole rectangle gives left, inside and right pieces. Neighbours share
      // the cut vertex, which Rebuild recognises by its pointer.
      out[n++] = {n1, n2, kSideInside};
      out[n++] = {n2, to, kSideRight};
    } else if (fx > c.right) {
      // The mirror of the case above, with the pieces in the order right, inside, left.
      if (tx >= c.right) {
        out[n++] = {from, to, kSideRight};
        continue;
      }
      ScanVertex* n1 = at(from, to, c.right);
      if (!n1) return 0;
      out[n++] = {from, n1, kSideRight};
      if (tx >= c.left) {
        out[n++] = {n1, to, kSideInside};
        continue;
      }
      ScanVertex* n2 = at(from, to, c.left);
      if (!n2) return 0;
      out[n++] = {n1, n2, kSideInside};
      out[n++] = {n2, to, kSideLeft};
    } else if (tx < c.left) {
      ScanVertex* n1 = at(from, to, c.left);
      if (!n1) return 0;
      out[n++] = {from, n1, kSideInside};
      out[n++] = {n1, to, kSideLeft};
    } else if (tx > c.right) {
      ScanVertex* n1 = at(from, to, c.right);
      if (!n1) return 0;
      out[n++] = {from, n1, kSideInside};
      out[n++] = {n1, to, kSideRight};
    } else {
      out[n++] = {from, to, kSideInside};
    }
  }
  return n;
}

void Renderer_ScanConvert(Renderer& r, uint32_t count, uint8_t* frameBuffer, int32_t pitch) {
  if (count <= 1 || count > 4 || !r.currentSpanRow || !frameBuffer) return;
  const ClipBounds c = Bounds(r);
  ScanVertex* v = r.vertexPool;
  int32_t minX = v[0].w[kVertexX], maxX = minX, minY = v[0].w[kVertexY], maxY = minY;
  uint32_t top = 0;
  for (uint32_t k = 1; k < count; ++k) {
    const int32_t x = v[k].w[kVertexX], y = v[k].w[kVertexY];
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    if (y < minY) {
      minY = y;
      top = k;
    }
    maxY = std::max(maxY, y);
  }
  // Besides polygons outside the rectangle, this rejects those without height or width, so both
  // chains have rows to cover.
  if (maxY <= minY || maxY <= c.top || minY >= c.bottom || maxX <= minX || maxX <= c.left || minX >= c.right) return;

  r.vertexCount = count;
  ScanEdge* chainA = r.chains[0];
  ScanEdge* chainB = r.chains[1];
  uint32_t countA = 0, countB = 0;
  int marked = 0;
  // Steps backward through the vertices from the top until one reaches the lowest row; the second
  // loop goes forward. An edge that climbs marks its chain, and steps bounds the walk.
  for (uint32_t k = top, steps = 0; steps < count; ++steps) {
    const uint32_t next = k == 0 ? count - 1 : k - 1;
    chainA[countA++] = {&v[k], &v[next], 0};
    if (v[next].w[kVertexY] < v[k].w[kVertexY]) marked = 1;
    if (v[next].w[kVertexY] >= maxY) break;
    k = next;
  }
  for (uint32_t k = top, steps = 0; steps < count; ++steps) {
    const uint32_t next = k + 1 == count ? 0 : k + 1;
    chainB[countB++] = {&v[k], &v[next], 0};
    if (v[next].w[kVertexY] < v[k].w[kVertexY]) marked = 2;
    if (v[next].w[kVertexY] >= maxY) break;
    k = next;
  }
  if (marked && count == 4) {
    // Three edges mean the chain holds all four vertices, which Renderer_SplitQuad reads.
    if ((marked == 1 ? countA : countB) >= 3) {
      Renderer_SplitQuad(r, frameBuffer, pitch, uint32_t(marked));
      return;
    }
  }

  // The bottom needs no test, as Scan stops there by itself. The right bound is strict because
  // that column is outside the rectangle.
  if (minX >= c.left && maxX < c.right && minY >= c.top) {
    Scan(r, {chainA, countA}, {chainB, countB}, frameBuffer, pitch, c.bottom);
    return;
  }

  countA = Renderer_ClipChainTop(r, chainA, countA);
  countB = Renderer_ClipChainTop(r, chainB, countB);
  if (countA == 0 || countB == 0) return;
  // At most three edges a chain, so at most nine pieces.
  ScanEdge* splitA = r.chains[2];
  ScanEdge* splitB = r.chains[3];
  // The pieces go to buffers 2 and 3 because Rebuild reads them while it writes 0 and 1.
  const uint32_t na = Renderer_SplitChainX(r, splitA, chainA, countA);
  const uint32_t nb = Renderer_SplitChainX(r, splitB, chainB, countB);
  if (na == 0 || nb == 0) return;
  Chain a, b;
  if (!Rebuild(r, c, splitA, na, splitB, nb, &a, &b)) return;
  Scan(r, a, b, frameBuffer, pitch, c.bottom);
}
