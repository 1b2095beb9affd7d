// The limb rigs of legged creatures. A legged creature's model asks for the
// joints of its legs while it is drawn (object points of kinds 0 foot, 1
// knee and 5 ankle, the leg in the kind's high byte); the rig answers them.
// A foot stays where it was put down while the body moves on; once the body
// has drifted too far from it, the leg steps along an arc to a place a
// little ahead of its rest position. Knees (and ankles) come from solving
// the leg as a chain of rigid bones between the hip and the foot. Rig kinds
// 0 to 3 step their legs freely, never two coupled legs together; kind 4 has
// two three-joint legs that step on a gait cycle above a walking speed.
//
// A leg is computed once a frame, at its first query (a second view of the
// same frame only reads it); the creature's move steps the rig once a frame.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/core/Math3D.h"

class MobileObject;
struct ModelContext;

// One leg of a rig table.
struct RigLegRecord {
  uint32_t unused;    // 536870912 in every table
  uint32_t stepRate;  // a step lasts 32768 x 2^31 / rate microseconds
  uint16_t bend;      // knee bend choice: 0 up, 1 forward, 2 right; 3..5 the opposite
  uint16_t secondBend;
  uint8_t coupled[4];  // legs that may not step together with this one
};

struct RigTable {
  uint16_t legCount;
  uint16_t footstepSound;  // SoundFX record
  uint16_t threeJoint;     // 1: the gait rig's three-joint legs
  uint16_t couplingCount;  // entries of coupled that count
  RigLegRecord legs[8];
};

inline constexpr uint32_t kLimbRigKinds = 5;
extern const RigTable LimbRig_Tables[kLimbRigKinds];

class LimbSegment3;

// One two-bone leg (rig kinds 0 to 3).
class LimbSegment {
 public:
  // legFlags bits.
  static constexpr uint32_t kSetUp = 1u << 0;
  static constexpr uint32_t kComputed = 1u << 1;  // this frame
  static constexpr uint32_t kNeedsStep = 1u << 2;
  static constexpr uint32_t kStepFinished = 1u << 3;
  static constexpr uint32_t kPlaced = 1u << 4;

  virtual ~LimbSegment() = default;

  // The leg itself when it has an ankle.
  virtual LimbSegment3* GetThirdJoint() { return nullptr; }
  // The bone lengths from the model's points (the hip and the rest foot in
  // world coordinates, the knee and ankle by their vertex indices).
  virtual void Setup(const ModelContext& context, const ShortVector& hipPoint, const ShortVector& restFoot,
                     uint32_t ankleIndex, uint32_t kneeIndex, bool frontLeg);
  // The knee (and ankle) between the hip and the foot, bent towards the
  // creature's axis of the choice.
  virtual void Solve(const ShortVector& hipPoint, const Matrix& transform, uint16_t bend, uint16_t secondBend);

  ShortVector hip{0, 0, 0};
  int32_t restCopy = 0, halfRestCopy = 0;
  uint32_t legFlags = 0;
  ShortVector foot{0, 0, 0};
  ShortVector knee{0, 0, 0};
  ShortVector stepOffset{0, 0, 0};  // where the next step goes, from the rest position
  ShortVector stepTarget{0, 0, 0};
  ShortVector stepStart{0, 0, 0};
  uint16_t phase = 0;  // 0 planted; 1..32767 stepping
  int16_t hipFootRest = 0;
  int16_t reach = 0;
  int16_t halfRest = 0;
  int16_t stepRadius = 0;
  int32_t stepRadius2 = 0;
  int32_t upper2 = 0;
  int32_t lower2 = 0;
  int32_t reach2 = 0;
};

// One three-joint leg (rig kind 4): hip to knee, knee to ankle, ankle to
// foot.
class LimbSegment3 : public LimbSegment {
 public:
  LimbSegment3* GetThirdJoint() override { return this; }
  void Setup(const ModelContext& context, const ShortVector& hipPoint, const ShortVector& restFoot, uint32_t ankleIndex,
             uint32_t kneeIndex, bool frontLeg) override;
  void Solve(const ShortVector& hipPoint, const Matrix& transform, uint16_t bend, uint16_t secondBend) override;

  ShortVector ankle{0, 0, 0};
  int32_t foot2 = 0;
  int32_t footBone = 0;
  int32_t lowerReach2 = 0;
  int32_t upperBone = 0;
  int32_t middleBone = 0;
};

class LimbRig {
 public:
  // A rig of kind 0..3 (two-bone legs) or 4 (three-joint legs): active,
  // leg 0 first.
  explicit LimbRig(uint32_t kind);
  virtual ~LimbRig();
  LimbRig(const LimbRig&) = delete;
  LimbRig& operator=(const LimbRig&) = delete;

  // Steps the legs: the number of steps completed this frame.
  virtual int32_t Update(MobileObject& creature, uint32_t dt);
  // 0 lets the feet follow the body.
  void Reset(uint8_t on) { active = on; }
  // The joint of the query (kind's low byte 0 foot, 1 knee, 5 ankle; high
  // byte the leg) as a world position; args hold the ankle, rest-foot, hip
  // and knee point indices, a byte each. False when the rig has no such
  // joint (a leg past its count, an ankle of a two-bone leg, another kind).
  bool GetPoint(MobileObject& creature, IntVector& out, const ModelContext& context, uint16_t kind,
                const uint16_t* args);

  int32_t LegCount() const { return table->legCount; }
  LimbSegment& Leg(int32_t i) { return *legs[i]; }

  int32_t firstLeg = 0;
  int32_t gait = 0;
  uint8_t active = 1;
  const RigTable* table;

 protected:
  // The free stepping of kinds 0..3 (and of the gait rig below its walking
  // speed).
  int32_t StepFreely(MobileObject& creature, uint32_t dt);
  // Bit 1 off on every leg and the next leg first.
  void EndFrame();
  // A leg's foot, moved onto the ground along the creature's up axis.
  void ComputeLeg(MobileObject& creature, LimbSegment& leg, int32_t index, const ModelContext& context,
                  const uint16_t* args);

  std::unique_ptr<LimbSegment> legs[8];
};

// Rig kind 4: two three-joint legs on a gait cycle.
class GaitLimbRig : public LimbRig {
 public:
  GaitLimbRig();
  int32_t Update(MobileObject& creature, uint32_t dt) override;

  int32_t cyclePhase = 0;  // 0..32767
};

// The rig of the kind, or null for a kind past 4.
std::unique_ptr<LimbRig> LimbRig_Create(uint32_t kind);
