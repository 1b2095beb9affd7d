/*
 * Completes the shared template of inset views with the default projection, the record tables and
 * a fog range of no width.
 */
#include "game/Common/DrawContext.h"

#include "kit/core/Resource.h"

RenderView InsetViewTemplate;

namespace {
// Null while no registry is installed or it is too short.
ResourceType* Table(uint32_t index) {
  return ResourceTypeRegistry && ResourceTypeRegistry->count > index ? ResourceTypeRegistry->types[index] : nullptr;
}
}  // namespace

void DrawContext_CompleteInsetViewTemplate() {
  InsetViewTemplate.projection = &DefaultProjectionOps;
  InsetViewTemplate.graphics = Table(3);
  InsetViewTemplate.colours = Table(7);
  InsetViewTemplate.shapes = Table(8);
  InsetViewTemplate.fogStart = 0x100000;
  InsetViewTemplate.fogEnd = 0x100000;
}
