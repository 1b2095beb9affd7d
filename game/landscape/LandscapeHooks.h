// What the ground asks of the rooms above it: the particles, sounds,
// pickups, blasts and flashes its furniture and its renderer set off, the
// local player's items the furniture's drops look at, the current level's
// flags and the current world's vision tint. The world fills them at the
// game's start (World_RegisterLandscapeHooks); until then each does
// nothing and answers no, as with no level, no player and no world.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/Status.h"

struct BlastRecord;

// The level flags the ground reads from Level record 0.
inline constexpr uint32_t kLevelFlagWaves = 0x40;
inline constexpr uint32_t kLevelFlagFineHeights = 0x80;
inline constexpr uint32_t kLevelFlagCoarseCells = 0x2000;

struct LandscapeHooks {
  // A particle of the kind at the point, moving at the velocity.
  void (*spawnParticle)(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags);
  // The furniture's effect step: its argument names the effect.
  void (*spawnEffect)(intptr_t effect, const ShortVector& position);
  // A glow of the kind on the ground at the point.
  void (*spawnGlow)(int32_t kind, const ShortVector& position);
  Status (*playSound)(int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch);
  // A pickup of the item, holding the amount, at the point.
  void (*spawnPickup)(uint32_t item, uint32_t amount, const ShortVector& position);
  // Whether the local player holds the item.
  bool (*playerHasItem)(uint32_t item);
  // A blast at the point, owned by nobody, also sent to a session.
  void (*explode)(const BlastRecord& blast, const ShortVector& position);
  // The flash step: range 0 flashes always, any other only with the camera
  // within range of the point.
  void (*flash)(const ShortVector& position, intptr_t range);
  // Whether any of the bits is set in the current level's flags.
  bool (*levelFlagIsSet)(uint32_t bits);
  // Whether the current world's vision is active.
  bool (*visionActive)();
  // The current world's tint of the lights and the ground under vision, one
  // byte per channel; null without a world.
  const uint8_t* (*alternateTint)();
};

extern LandscapeHooks Landscape_Hooks;

// The hooks' answers, each no while its hook is empty.
inline bool Landscape_LevelFlagIsSet(uint32_t bits) {
  return Landscape_Hooks.levelFlagIsSet && Landscape_Hooks.levelFlagIsSet(bits);
}
inline bool Landscape_VisionActive() { return Landscape_Hooks.visionActive && Landscape_Hooks.visionActive(); }
inline const uint8_t* Landscape_AlternateTint() {
  return Landscape_Hooks.alternateTint ? Landscape_Hooks.alternateTint() : nullptr;
}
