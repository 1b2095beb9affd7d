// The beam barrier (type 69): a beam fence across a line on the ground.
// Pulses run along it, its two emitters light the ground about them, and
// any physical object crossing the line below the beam dies. Signals 7 and 8
// hold it up and let it go; 21 removes it at once, and its item then goes
// to the local player.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

inline constexpr uint32_t kBeamBarrierType = 69;
// What an object killed by the beam leaves behind.
inline constexpr int16_t kBeamBarrierEffectTemplate = 54;
// The beam's texture.
inline constexpr int16_t kBeamBarrierGraphic = 0;
// How high the beam runs above the ground line between its two halves:
// what crosses below it dies, what flies above it passes.
inline constexpr int32_t kBeamRise = 250;

class BeamBarrier final : public DynamicObject {
 public:
  // 16 half length (u32: the full length is twice it), 17 pulses (u32).
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Samples the ground under both halves and places the emitters; a
  // barrier of no length or no pulses removes itself.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // The emitters' pulsing lights.
  void DrawPass() override;
  // The pulses: sprites running along the ground, then flying back along
  // the beam, each joined to both emitters by a beam quad.
  void Draw(RenderView& view) override;
  // 7 holds it up, 8 lets go (gone below 1), 21 removes it; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  // The beam's height at local x (of the barrier minus the point).
  int32_t BeamHeightAt(int32_t localX) const;
  // The emitters' light radius and colour at the barrier's clock.
  void EmitterLight(int32_t& radius, uint32_t& colour) const;
  // Where pulse k is: along the ground, or flying back along the beam.
  ShortVector PulsePoint(int32_t k, bool& onGround) const;

  ShortVector endA{0, 0, 0};
  ShortVector endB{0, 0, 0};
  int32_t pulseCount = 6;
  uint32_t clock = 0;
  int32_t length = 600;
  int32_t halfLength = 0;
  int32_t groundPlus = -32767;
  int32_t groundMinus = -32767;
  int32_t signalCount = 0;
  // Removed once: later signals change nothing.
  uint8_t removed = 0;

 private:
  void Remove();
};
