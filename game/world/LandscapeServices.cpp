/*
 * Gives the landscape code plain functions through which it reaches particles, sounds, pickups,
 * the player, the level and the world. The adapters that need a world look up CurrentWorld on each
 * call, so registration can come before a world exists and stays valid when it changes.
 */
#include "game/world/LandscapeServices.h"

#include "game/landscape/Damage.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/machines/Pickup.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/sound/WorldSound.h"
#include "game/world/Camera.h"
#include "game/world/Level.h"
#include "game/world/World.h"

namespace {

// The furniture's effect step: 0 its spark burst, 1 and 2 the map event
// sprites 10 and 13, any other the burst of that kind.
void SpawnFurnitureEffect(intptr_t effect, const ShortVector& at) {
  // Values 0 to 2 select the fixed effects, so bursts of those kinds cannot be asked for here.
  if (effect == 0)
    Particle_BurstFromRecord({16, at, 20, 1, 1, 1, 8, 0});
  else if (effect == 1)
    Particle_SpawnMapEffect(10, at);
  else if (effect == 2)
    Particle_SpawnMapEffect(13, at);
  else
    Particle_SpawnBurst(static_cast<int32_t>(effect), at, nullptr, 0);
}

void SpawnPickup(uint32_t item, uint32_t amount, const ShortVector& at) { Pickup_Spawn(item, amount, at); }

void Explode(const BlastRecord& blast, const ShortVector& at) {
  // Without a current world the blast is dropped.
  if (CurrentWorld) CurrentWorld->Explode(blast, at, NoObjectHandle, true);
}

void Flash(const ShortVector& at, intptr_t range) {
  if (!CurrentWorld) return;
  // Range 0 flashes at any distance; with another range, no camera means no flash.
  bool near = range == 0;
  if (!near)
    if (Camera* camera = CurrentWorld->objects.FindCamera()) {
      // 64-bit terms, since a difference of 50000 squares to 2500000000, beyond a signed 32-bit
      // int.
      const int64_t dx = camera->position.x - at.x, dy = camera->position.y - at.y, dz = camera->position.z - at.z;
      // Compares squares, limit included: offsets 600, 800, 0 just pass range 1000.
      near = dx * dx + dy * dy + dz * dz <= int64_t(range) * range;
    }
  if (near) CurrentWorld->FlashNear(&at, 3840, 0);
}

bool VisionActive() { return CurrentWorld && CurrentWorld->visionActive; }
// Null without a world.
const uint8_t* AlternateTint() { return CurrentWorld ? CurrentWorld->alternateTint : nullptr; }

}  // namespace

void World_RegisterLandscapeHooks() {
  // The unary plus turns the captureless lambda into a plain function pointer.
  Landscape_Hooks.spawnParticle = +[](int32_t kind, const ShortVector& at, const ShortVector& velocity,
                                      uint32_t flags) { Particle_Spawn(kind, at, velocity, flags); };
  Landscape_Hooks.spawnEffect = SpawnFurnitureEffect;
  Landscape_Hooks.spawnGlow = +[](int32_t kind, const ShortVector& at) { Particle_SpawnGlow(kind, at); };
  Landscape_Hooks.playSound = World_PlaySound;
  Landscape_Hooks.spawnPickup = SpawnPickup;
  Landscape_Hooks.playerHasItem = Player_HasItem;
  Landscape_Hooks.explode = Explode;
  Landscape_Hooks.flash = Flash;
  Landscape_Hooks.levelFlagIsSet = Level_FlagIsSet;
  Landscape_Hooks.visionActive = VisionActive;
  Landscape_Hooks.alternateTint = AlternateTint;
}
