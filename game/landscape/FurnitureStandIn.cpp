/*
 * Draws a single placed piece of furniture by looking up its kind in Furniture record 0 and
 * handing the shape found there, turned by the state byte, to the model renderer; the module list
 * ties this to memory, file and catch support.
 */
#include "game/landscape/FurnitureStandIn.h"

#include "game/Common/DrawContext.h"
#include "game/landscape/LandscapeStandIn.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelRender.h"

DEFINE_MODULE(FurnitureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {FileModule_Open, FileModule_Close}, {CatchModule_Open, CatchModule_Close})

Status Furniture_Open() { return FurnitureModule.Open(); }
void Furniture_Close() { FurnitureModule.Close(); }

void Furniture_DrawPiece(const RenderView& view, const uint8_t* entry, const IntVector& position) {
  const uint8_t kind = entry[3];
  if (!kind) return;
  const auto* kinds = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Furniture, 0));
  if (!kinds) return;
  // The 1024-byte record holds four bytes for each of the 256 kinds, shape id first, so kind 3
  // reads offset 12.
  const auto shape = static_cast<int16_t>(ByteReader(kinds, 1024, kDataCorrupt, "Furniture").U16At(4u * kind));
  if (shape < 0) return;
  static DefaultValueSource source;
  source.item.placement = {position, Landscape_GetFurnitureTransform(entry[2])};
  source.item.shape = shape;
  Model_DrawGraphic(view, source.item);
}
