#include "game/player/PlayerVehicleModule.h"

constinit int8_t PlayerVehicleHeadlightColour[3] = {};

namespace {

Status PlayerVehicleModule_Init() {
  PlayerVehicleHeadlightColour[0] = PlayerVehicleHeadlightColour[1] = PlayerVehicleHeadlightColour[2] = 96;
  return nullptr;
}

}  // namespace

// The object system and the ground it lights are the world's to open: the
// factory that opens this module runs inside them.
DEFINE_MODULE(PlayerVehicleModule, {PlayerVehicleModule_Init, Noop})
