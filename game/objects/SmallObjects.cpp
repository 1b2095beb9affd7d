/*
 * Holds the item station's two shared light colours, which stay zero until the module's
 * initialiser copies them in.
 */
#include "game/objects/SmallObjects.h"

#include <cstring>

constinit uint8_t ItemStationLightColours[2][3] = {};

namespace {

Status SmallObjectsModule_Init() {
  const uint8_t colours[2][3] = {{64, 64, 0}, {32, 32, 96}};
  std::memcpy(ItemStationLightColours, colours, sizeof colours);
  return nullptr;
}

}  // namespace

DEFINE_MODULE(SmallObjectsModule, {SmallObjectsModule_Init, Noop})
