// The level exit gate (object type 30) and the radar marker (type 87).
//
// The gate is a ring that objects pass through: linked to another gate it
// carries them there, else the player's vehicle leaves the level through it
// for the next level and entry point the gate names. It can stay closed on
// a count, until no live side-18 object is left, or until the player owns
// an item; a worker gate lets worker creatures through. Standing near the
// level's start it sets where the player starts. It glows and hums as
// something comes near.
//
// A marker is a point of interest for the radar and the map: a numbered
// label, or a coloured circle for id 0. Markers keep themselves in a list
// in level order.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/ordnance/Dispenser.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kLevelExitPointType = 30;
inline constexpr uint32_t kRadarMarkerType = 87;
// The gate's hum, its wreck, and the carried-object template a player
// vehicle drops when it is carried through.
inline constexpr int32_t kGateHumSound = 26;
inline constexpr uint16_t kGateWreckGraphic = 286;
inline constexpr uint16_t kGateDroppedTemplate = 49;
// Texts: the objective caption, the approach lines, the side-18 refusal
// and the missing item's line; level n's name is Text 224 + n.
inline constexpr int32_t kGateCountCaption = 281;
inline constexpr int32_t kGateApproachText = 351, kGateApproachNoLevelText = 352;
inline constexpr int32_t kGateSide18Text = 353, kGateNeedItemText = 356;
inline constexpr int32_t kLevelNameTexts = 224;
// Within this of the ring the gate looks for what approaches.
inline constexpr int32_t kGateReach = 1200;

class LevelExitPoint final : public Dispenser {
 public:
  ~LevelExitPoint() override;

  // Keys 21-32 (the link, next level, entry point, the count, start kind,
  // completion mark, the flags and the required item); above 32 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The dispenser's template, then the next level (u32 at 80) and entry
  // point (u32 at 84).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Kind 8 is the ring point; others the ground below it.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  int16_t GetAttribute(uint32_t channel) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;
  void UpdateGhost(uint32_t dt) override { Update(dt); }
  void DrawPass() override;
  void OnActivate() override;
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // The wreck graphic in place, no longer stepped; gone when there is no
  // wreck graphic.
  void Die(ObjectHandle attacker) override;
  int32_t RoomFor(const DynamicObject* other) const override;
  // Never takes a count: a delivery gives the gate its side (unless side
  // locked); a worker gate passes it on.
  bool Absorb(DynamicObject* object) override;

  // What the gate does for an object that has passed; true when it carried
  // it to the linked gate.
  bool Pass(DynamicObject* object);

  // The ring's half size and the ring centre (r up the gate's own Y axis).
  int32_t RingRadius() const { return scale >> 1; }
  ShortVector RingCentre() const;
  // The object's offset from the ring centre in the ring's axes (x, y in
  // its plane, z through it) and its squared distance from the centre.
  ShortVector LocalOffset(const DynamicObject& object, int64_t& squaredDistance) const;

  ObjectHandle candidate = NoObjectHandle;
  uint32_t nextLevel = 0;
  uint32_t entryPoint = 0;
  int16_t remaining = 0;
  uint8_t showRemaining = 0;
  uint8_t completionMark = 0;
  uint32_t state = 0;  // 1 while something is within reach of the ring
  ShortVector ringPoint{0, 0, 0};
  uint8_t glowColour[3] = {};
  uint32_t glowLevel = 0;  // 0..256
  uint16_t rimDistance = kGateReach;
  uint32_t linkedLevelIndex = 0;  // 1 + the linked gate's level index
  ObjectHandle linkedGate = NoObjectHandle;
  int32_t initialSide = 0;
  uint16_t requiredItem = 0;
  uint8_t workerGate = 0;
  uint8_t startKind = 0;
  uint8_t clearSide18 = 0;
  uint8_t needItem = 0;
  uint8_t sideLocked = 0;

 private:
  bool Passes(DynamicObject& object) const;
  // A live side-18 object other than a station stands in the way.
  static bool Side18Remains();
  void TestCandidate();
  void Search();
  void SetGlowColour();
  void UpdateSound();
  void StopSound();
};

class RadarMarker final : public GameObject {
 public:
  RadarMarker();
  ~RadarMarker() override;
  // Keys 0 and 1 as every object; 2 the id (which moves the marker to the
  // list's end), 3-5 the colour, 6 the radius; others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;

  ObjectListNode node;
  uint32_t id = 0;
  uint16_t radius = 10000;
  uint8_t red = 0, green = 0, blue = 0;
};

// Every marker: new ones at the front, one given its id moved to the end.
extern ObjectList RadarMarkerList;
// The marker after the given one; the first for null; null at the end.
RadarMarker* RadarMarker_Next(const RadarMarker* marker);
// The markers' module, which the object system opens: the list needs no
// setting up.
DECLARE_MODULE(MarkerModule);
