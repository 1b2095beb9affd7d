// The landscape furniture's module, as far as the Furniture resource type
// needs it: opened when the type is constructed, closed at exit; and the
// drawing of one piece, as far as the landscape renderer needs it.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

struct RenderView;

DECLARE_MODULE(FurnitureModule);
Status Furniture_Open();
void Furniture_Close();

// Draws the piece of the furniture entry {u16 x key, state byte, kind byte}
// standing at the position: the kind's shape (Furniture record 0) turned by
// the state byte's orientation. Kind 0, and a kind whose shape is not in the
// Shape table, draw nothing. Burning and damage show nothing here.
void Furniture_DrawPiece(const RenderView& view, const uint8_t* entry, const IntVector& position);
