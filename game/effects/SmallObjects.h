// The module of the small world objects (fades, splashers, emitters, block
// zones, drop beams) and the two light colours the item station shares; the
// drop beam lives here.
#pragma once

#include <cstdint>

#include "game/objects/GameObject.h"
#include "game/objects/Objtable.h"
#include "kit/core/Module.h"

class DynamicObject;

// Its initialiser sets the item station's lights.
DECLARE_MODULE(SmallObjectsModule);
// Once the module is open: [0] (64, 64, 0) the station's lift light, [1]
// (32, 32, 96) its dock's flicker.
extern uint8_t ItemStationLightColours[2][3];

inline constexpr uint32_t kDropBeamType = 76;
inline constexpr uint16_t kDropBeamTemplate = 130;
inline constexpr uint32_t kDropBeamFull = 0x10000;
inline constexpr int32_t kDropBeamLength = 600;
inline constexpr int32_t kDropBeamBlastStep = 60;

// A one-shot beam that grows 600 units out of its owner's front in about
// 262,144 µs, blasting along its length every 60 units, then goes.
class DropBeam : public OrientedObject {
 public:
  // Follows its owner (gone: the beam goes); grows, sparks on the ground
  // and blasts. dt 0 only follows.
  void Update(uint32_t dt) override;
  // Lights the ground around it by its level.
  void DrawPass() override;
  // The model turned to lie along the beam, at the owner and at the start
  // point.
  void Draw(RenderView& view) override;
  // Channel 1 fades as the beam grows: 0x10000 - level.
  int16_t GetAttribute(uint32_t channel) override;
  void UpdateGhost(uint32_t dt) override { Update(dt); }

  ObjectHandle owner = NoObjectHandle;
  uint32_t level = 1;    // up to 0x10000
  uint32_t reached = 0;  // the length already blasted, 0..600
  ShortVector ownerPosition{0, 0, 0};
  ShortVector startPoint{0, 0, 0};
};

// A drop beam for the owner from Creature record 130, or null (no owner, no
// record); an owner that is not a remote copy first tells the session
// (message 25), so the other machines make their own.
DropBeam* DropBeam_Create(DynamicObject* owner);
