// Shared drawing context of the game: the template of inset 3D views.
#pragma once

#include "kit/model/ModelDraw.h"

// Camera matrix identity from the start; the projectors, record tables and
// fog are filled in when the input bindings open.
extern RenderView InsetViewTemplate;

void DrawContext_CompleteInsetViewTemplate();
