// The 3D-hardware renderer: the same Renderer object with a table of its
// own, drawing every primitive at once as transformed-and-lit vertices
// through the display layer's 3D device: a triangle as one fan, a quad as
// two triangles, a line as a one-pixel-wide fan. Slots 2, 3 and 6 to 10 are
// the software renderer's.
#pragma once

#include <cstdint>

#include "kit/Windows/Graph2D/Renderer.h"
#include "platform/Device3D.h"

extern const RendererTable D3DRendererTable;

namespace D3DRenderer {

// Status lines of the renderer's failures.
inline constexpr int32_t kZEnableLine = 4151, kZWriteLine = 4152, kDrawLine = 4590;
// The fog-state line of triangle kind 6 + i (DrawTriTex ... DrawTriTexUVGouraudFog)
// and of quad kind 6 + i (slots 39 to 50).
inline constexpr int32_t kFirstTriangleFogLine = 5329, kFirstQuadFogLine = 5347;
// The line's blend states and draw.
inline constexpr int32_t kLineSrcBlendLine = 5393, kLineDestBlendLine = 5394, kLineDrawLine = 5395;
// Vertex buffers hold a fan of this many vertices at most.
inline constexpr int32_t kMostVertices = 10;

void HasZBuffer(Renderer& r, void* arguments);
void IsZBufferEnabled(Renderer& r, void* arguments);
void DrawLine(Renderer& r, void* arguments);
void DrawLineFog(Renderer& r, void* arguments);
void SetZMode(Renderer& r, void* arguments);
void SetDepthScale(Renderer& r, void* arguments);
void DrawSprite(Renderer& r, void* arguments);
void ClearRows(Renderer& r, void* arguments);

// Clips a fan in place against the clip rectangle (all four bounds
// inclusive); the new count, below 3 when nothing is left. Only flags bit
// 0x100 (no perspective) is read. A pass that would write more than
// kMostVertices drops the fan (0).
int32_t ClipPolygon(Renderer& r, platform::TLVertex* vertices, int32_t count, uint32_t flags);
int32_t ClipLeftEdge(Renderer& r, platform::TLVertex* to, const platform::TLVertex* from, int32_t count,
                     uint32_t flags);
int32_t ClipBottomEdge(Renderer& r, platform::TLVertex* to, const platform::TLVertex* from, int32_t count,
                       uint32_t flags);
int32_t ClipRightEdge(Renderer& r, platform::TLVertex* to, const platform::TLVertex* from, int32_t count,
                      uint32_t flags);

// The triangle of each kind (slots 15 to 32).
template <int Kind>
void DrawTriangle(Renderer& r, void* arguments);

// The quad of each kind (slots 33 to 50): two triangles split by flag bit 14.
template <int Kind>
void DrawQuad(Renderer& r, void* arguments);

void DrawQuadFlat(Renderer& r, void* arguments);
void DrawQuadFlatFog(Renderer& r, void* arguments);
void DrawQuadLit(Renderer& r, void* arguments);
void DrawQuadLitFog(Renderer& r, void* arguments);
void DrawQuadGouraud(Renderer& r, void* arguments);
void DrawQuadGouraudFog(Renderer& r, void* arguments);
void DrawQuadTex(Renderer& r, void* arguments);
void DrawQuadTexFog(Renderer& r, void* arguments);
void DrawQuadTexLit(Renderer& r, void* arguments);
void DrawQuadTexLitFog(Renderer& r, void* arguments);
void DrawQuadTexGouraud(Renderer& r, void* arguments);
void DrawQuadTexGouraudFog(Renderer& r, void* arguments);
void DrawQuadTexUV(Renderer& r, void* arguments);
void DrawQuadTexUVFog(Renderer& r, void* arguments);
void DrawQuadTexUVLit(Renderer& r, void* arguments);
void DrawQuadTexUVLitFog(Renderer& r, void* arguments);
void DrawQuadTexUVGouraud(Renderer& r, void* arguments);
void DrawQuadTexUVGouraudFog(Renderer& r, void* arguments);

void DrawTriFlat(Renderer& r, void* arguments);
void DrawTriFlatFog(Renderer& r, void* arguments);
void DrawTriLit(Renderer& r, void* arguments);
void DrawTriLitFog(Renderer& r, void* arguments);
void DrawTriGouraud(Renderer& r, void* arguments);
void DrawTriGouraudFog(Renderer& r, void* arguments);
void DrawTriTex(Renderer& r, void* arguments);
void DrawTriTexFog(Renderer& r, void* arguments);
void DrawTriTexLit(Renderer& r, void* arguments);
void DrawTriTexLitFog(Renderer& r, void* arguments);
void DrawTriTexGouraud(Renderer& r, void* arguments);
void DrawTriTexGouraudFog(Renderer& r, void* arguments);
void DrawTriTexUV(Renderer& r, void* arguments);
void DrawTriTexUVFog(Renderer& r, void* arguments);
void DrawTriTexUVLit(Renderer& r, void* arguments);
void DrawTriTexUVLitFog(Renderer& r, void* arguments);
void DrawTriTexUVGouraud(Renderer& r, void* arguments);
void DrawTriTexUVGouraudFog(Renderer& r, void* arguments);

// The pieces the quads share with the triangles.
// A native 16-bit colour's channels: plain form c5 x 8, full form c5 x 8 + c5 / 4.
struct Channels {
  uint32_t red, green, blue;
};
Channels PlainForm(const Renderer& r, uint32_t colour);
Channels FullForm(const Renderer& r, uint32_t colour);
// Fills sx, sy, rhw and sz of n vertices from a record's vertices (a depth
// of 0 or below counts as 1); tu and tv become 0.
void FillPositions(const Renderer& r, const uint8_t* record, platform::TLVertex* vertices, int n);
// Clips (unless flags bit 5) and draws a fan; false when nothing was left
// to draw. A restored loss draws again; a lasting one raises nothing; any
// other failure raises 0xA00 with line 4590.
bool ClipAndDraw(Renderer& r, platform::TLVertex* vertices, int32_t count, uint32_t flags);
// The environment pass's coordinates of n vertices over the rectangle of
// its texture, from the view's projection.
void EnvironmentCoordinates(platform::TLVertex* vertices, int n, float uMin, float vMin, float uMax, float vMax);

}  // namespace D3DRenderer
