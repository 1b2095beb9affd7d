// The software renderer's own slot functions, shared by the files that
// build its table.
#pragma once

#include "kit/Windows/Graph2D/Renderer.h"

namespace software {

// Slots 2 and 3, which every renderer's table shares.
void DeleteSlot(Renderer& r, void* arguments);
void DrawTextSlot(Renderer& r, void* arguments);
void FillSpan(Renderer& r, void* arguments);
void SetFogColour(Renderer& r, void* arguments);
void BlendRows(Renderer& r, void* arguments);
void SetClipRect(Renderer& r, void* arguments);
void BlitImage(Renderer& r, void* arguments);
void DrawSprite(Renderer& r, void* arguments);
void DrawLine(Renderer& r, void* arguments);
void DrawLineFog(Renderer& r, void* arguments);
void ClearRows(Renderer& r, void* arguments);

// Slots 15 to 50: DrawPolygon<kind, 3> are the triangles, <kind, 4> the
// quads, of the 18 kinds (instantiated with the primitives).
template <int Kind, int Vertices>
void DrawPolygon(Renderer& r, void* arguments);

// Forgets the fog colour and clears the ramp, as for a new pixel format.
void ResetFogRamp();

// Shifts by a count that may be negative (a left shift by -n is a right
// shift by n), so any channel layout works.
inline uint32_t ShiftLeft(uint32_t value, int32_t count) { return count >= 0 ? value << count : value >> -count; }
inline uint32_t ShiftRight(uint32_t value, int32_t count) { return ShiftLeft(value, -count); }

}  // namespace software
