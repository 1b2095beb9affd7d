// The view record of model drawing and the point projectors it names. Only
// the fields the game fills in so far are here; the drawing interpreter adds
// the rest with itself.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

class DrawList;
class ResourceType;

// The projectors of the model system: one per kind of projected point.
struct ProjectionOps {
  void (*project)(void* context, void* point);
  void (*projectFog)(void* context, void* point);
};

// The model system's own projectors, which view records copy.
extern const ProjectionOps DefaultProjectionOps;

struct RenderView {
  const ProjectionOps* projection = nullptr;
  ResourceType* graphics = nullptr;
  ResourceType* colours = nullptr;
  ResourceType* shapes = nullptr;
  DrawList* drawList = nullptr;
  int32_t cameraPosition[3] = {0, 0, 0};
  Matrix cameraMatrix = IdentityMatrix;
  int32_t fogStart = 0;
  int32_t fogEnd = 0;
  int32_t projectionScaleX = 0;
  int32_t projectionScaleY = 0;
  int32_t clipWidth = 0;
  int32_t clipHeight = 0;
  int32_t centreX = 0;
  int32_t centreY = 0;
};
