/*
 * Declares the module through which objects reach the services they need, and holds no other code.
 */
#include "game/objects/ObjectSystem.h"

#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/objects/Objtable.h"
#include "game/objects/Side.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/model/ModelRender.h"

// The first pair stands for the module's own opening and closing, which do nothing; each later
// pair names the open and close functions of one service it depends on.
DEFINE_MODULE(ObjectSystemModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {ModelRenderModule_Open, ModelRenderModule_Close}, {LandscapeModule_Open, LandscapeModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {FixMathModule_Open, FixMathModule_Close},
              {ObjtableModule_Open, ObjtableModule_Close}, {SidesModule_Open, SidesModule_Close},
              {SoundEffectModule_Open, SoundEffectModule_Close}, {DynamicLightModule_Open, DynamicLightModule_Close},
              {MapCellsModule_Open, MapCellsModule_Close})
