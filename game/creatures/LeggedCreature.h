// Legged creatures (object type 10): herd creatures whose legs a limb rig
// draws, feet planted on the ground as the body strides on. Rig kinds 3
// and 4 stand upright at full life, topple when hurt and hop as their feet
// land. The swaying creature (type 21) is a legged one whose model reads
// two values that swing back and forth at random rates.
#pragma once

#include <cstdint>
#include <memory>

#include "game/creatures/HerdCreature.h"
#include "game/creatures/LimbRig.h"

inline constexpr uint32_t kLeggedCreatureType = 10;
inline constexpr uint32_t kSwayingCreatureType = 21;

class LeggedCreature : public HerdCreature {
 public:
  // The rig kind's u32 ends the template here.
  static constexpr uint32_t kTemplateEnd = 120;

  LeggedCreature();
  ~LeggedCreature() override;

  // The herd creature's template, then the rig kind at offset 116; a
  // shorter template is refused.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Key 25 accepted (no effect), keys above it refused, others the herd
  // creature's.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The rig of its kind (none for a kind past 4) and the weapon by side,
  // then the herd creature's set-up.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // A remote copy only steps its rig.
  void UpdateGhost(uint32_t dt) override;
  void Draw(RenderView& view) override;
  // Feet, knees and ankles (kinds 0, 1, 5) from the rig; while dying, or
  // without a rig, the model's own point too, from which smoke rises now
  // and then.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // The herd creature's move, the rig stepped after it, and for rig kinds 3
  // and 4 a hop from each landing foot.
  void Move(uint32_t dt, const SteerCommand& steer) override;
  // The herd creature's, then the rig lets the feet follow the body.
  void DyingStart(uint8_t on) override;
  // The rig goes on entering stage 0 (flag bit 3) or stage 1 (bit 4).
  void DeathStage(uint8_t on) override;

  uint32_t rigKind = 0;
  std::unique_ptr<LimbRig> rig;
  // Set by an update, cleared at the end of a draw: the first draw after
  // an update may smoke.
  uint8_t freshUpdate = 0;

 protected:
  // Upright at full life, toppling when hurt, for rig kinds 3 and 4.
  FloatVector UpGoal(const FloatVector& normal) const override;
};

class SwayingCreature : public LeggedCreature {
 public:
  // Attribute 1 swayA, 2 swayB; others the mobile object's.
  int16_t GetAttribute(uint32_t channel) override;
  // The legged creature's move; at full life both values swing on.
  void Move(uint32_t dt, const SteerCommand& steer) override;

  int32_t swayA = 8193, swayB = 8193;
  int32_t swayRateB = 0, swayRateA = 0;
};
