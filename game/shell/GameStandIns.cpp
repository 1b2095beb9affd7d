#include "game/shell/GameStandIns.h"

#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/objects/Objtable.h"
#include "game/objects/Side.h"
#include "game/objects/SoundEffect.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/core/Catch.h"

DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})
// The object system needs the handle table, the sides and the world's
// sound effects, and opens the ground's modules: the terrain, the light grid
// and the map-cell services.
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop}, {ObjtableModule_Open, ObjtableModule_Close},
              {SidesModule_Open, SidesModule_Close}, {SoundEffectModule_Open, SoundEffectModule_Close},
              {LandscapeModule_Open, LandscapeModule_Close}, {DynamicLightModule_Open, DynamicLightModule_Close},
              {MapCellsModule_Open, MapCellsModule_Close})
