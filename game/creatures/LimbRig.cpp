/*
 * Keeps a creature's feet planted while its body moves on, and solves knees and ankles to match.
 * Two callers take turns: GetPoint places and solves a leg when one of its joints is first asked
 * for, and Update advances the steps and clears kComputed so that the next query solves it afresh.
 * A query that finds a planted foot too far from its rest position marks it kNeedsStep, and a
 * later Update lifts it. Phase 0 means planted, 1 to 32767 in the air. GaitLimbRig replaces this
 * free stepping with a speed-driven cycle above walking speed.
 */
#include "game/creatures/LimbRig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/landscape/Landscape.h"
#include "game/objects/MobileObject.h"
#include "game/objects/SurfaceProbe.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Status.h"

namespace {

constexpr uint32_t kLegUnused = 536870912;
// The number in each name is the dt a whole step takes, as the phase gains rate x dt >> 31 and
// lands at 32768. For kRate65536 that is 1073741824 x 65536 >> 31 = 32768.
constexpr uint32_t kRate87381 = 805306368, kRate65536 = 1073741824, kRate174763 = 402653184;
constexpr uint32_t kRate349525 = 201326592, kRate262144 = 268435456;

// Couplings left at 0 are padding. StepFreely reads just the first couplingCount of them, so the
// table's count must match the indices passed here.
constexpr RigLegRecord Leg(uint32_t rate, uint16_t bend, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0,
                           uint16_t second = 0) {
  return {kLegUnused, rate, bend, second, {a, b, c, d}};
}

int32_t Dot(const ShortVector& a, const ShortVector& b) {
  return int32_t(a.x) * b.x + int32_t(a.y) * b.y + int32_t(a.z) * b.z;
}
ShortVector Sub(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(a.x - b.x), Wrap16(a.y - b.y), Wrap16(a.z - b.z)};
}
ShortVector Add(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(a.x + b.x), Wrap16(a.y + b.y), Wrap16(a.z + b.z)};
}
// Summed in 64 bits, as three squared 16-bit parts can reach 3 x 2^30, too much for a 32-bit int.
int64_t LengthSq(const ShortVector& v) { return int64_t(v.x) * v.x + int64_t(v.y) * v.y + int64_t(v.z) * v.z; }
int32_t Length(const ShortVector& v) { return static_cast<int32_t>(FixMath_Sqrt64(uint64_t(LengthSq(v)))); }

struct Vec {
  float x, y, z;
};
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Of(const FloatVector& v) { return {v.x, v.y, v.z}; }
// The float vector times an integer length, each part truncated to 16 bits.
ShortVector Scaled(const Vec& v, int32_t length) {
  return {static_cast<int16_t>(static_cast<int32_t>(v.x * float(length))),
          static_cast<int16_t>(static_cast<int32_t>(v.y * float(length))),
          static_cast<int16_t>(static_cast<int32_t>(v.z * float(length)))};
}
ShortVector ScaledF(const Vec& v, float length) {
  return {static_cast<int16_t>(static_cast<int32_t>(v.x * length)),
          static_cast<int16_t>(static_cast<int32_t>(v.y * length)),
          static_cast<int16_t>(static_cast<int32_t>(v.z * length))};
}
// The unit direction and float length of d; (1, 0, 0) for a zero vector.
Vec Unit(const ShortVector& d, float& length) {
  length = std::sqrt(float(d.x) * float(d.x) + float(d.y) * float(d.y) + float(d.z) * float(d.z));
  if (length == 0.0f) return {1, 0, 0};
  return {float(d.x) / length, float(d.y) / length, float(d.z) / length};
}
// The creature's axis a bend choice names: up (0, 3), forward (1, 4) or
// right (2, 5).
Vec BendAxis(const Matrix& m, uint16_t choice) {
  // Choices 3 to 5 share the axes of 0 to 2; the Solve methods turn the bend round for them.
  switch (choice % 3) {
    case 0:
      return Of(m.row[1]);
    case 1:
      return Of(m.row[2]);
    default:
      return Of(m.row[0]);
  }
}

// The point on the ground along the up axis, searching reach each way; the
// point as it is when the line finds no ground.
ShortVector OnGround(const ShortVector& point, const FloatVector& up, int32_t reach) {
  ShortVector out;
  return Landscape_TraceSurfaceOnLine(out, point, up, reach / 2, 0, 4) ? out : point;
}

// Values below 1 give 0, so a negative remainder is not turned into a huge unsigned number.
int32_t Isqrt(int64_t v) { return v < 1 ? 0 : static_cast<int32_t>(FixMath_Sqrt64(uint64_t(v))); }

// Gaits of the two-legged cycle: speed threshold, cycle length and, per
// leg, the swing window and the stride.
struct GaitLeg {
  // Swing windows are in cycle phase, 32768 to a cycle, and strides in 256ths of the cycle length.
  int32_t swingStart, swingEnd, stride;
};
struct Gait {
  // Up to the first threshold, 409, the legs step freely; from there to 4096 the two gaits are
  // blended, and above that the second is used as it stands.
  int32_t threshold, cycle;
  GaitLeg legs[2];
};
constexpr Gait kGaits[2] = {{409, 409, {{0, 16383, 176}, {16384, 32767, 176}}},
                            {4096, 2048, {{0, 16383, 208}, {16384, 32767, 208}}}};

// The cycle phase's step for the speed over dt at the cycle length.
int32_t CycleStep(int64_t speed, uint32_t dt, int32_t cycle) {
  // a is the distance covered. Speed 409 over a dt of 65536 gives 12, and 12 x 32768 / 409 moves
  // the phase on by 961.
  const int64_t a = (speed * (int64_t(dt) << 10)) >> 31;
  if (cycle <= 0) return 0;
  // A distance of one whole cycle gives 32767, since 32768 would vanish under the caller's 15-bit
  // mask.
  if (a == cycle) return 32767;
  return static_cast<int32_t>(((a << 15) / cycle) & 0x7FFFFFFF);
}

// Angle b reached from a by the fraction t (of 32768), the short way round.
int32_t LerpAngle(int32_t a, int32_t b, int32_t t) {
  // From 32000 to 1000 the masked difference is 1768, so t = 16384 adds 884 and wraps to 116
  // instead of running back through the whole circle.
  int32_t d = (b - a) & 0x7FFF;
  if (d >= 16384) d -= 32768;
  return (a + static_cast<int32_t>((int64_t(d) * t) >> 15)) & 0x7FFF;
}

}  // namespace

// Every table steps with SoundFX 24.
const RigTable LimbRig_Tables[kLimbRigKinds] = {
    {6,
     24,
     0,
     4,
     {Leg(kRate87381, 0, 1, 2, 3, 4), Leg(kRate87381, 0, 0, 2, 3, 5), Leg(kRate87381, 0, 0, 1, 4, 5),
      Leg(kRate87381, 0, 0, 1, 4, 5), Leg(kRate65536, 0, 0, 2, 3, 5), Leg(kRate65536, 0, 1, 2, 3, 4)}},
    {4,
     24,
     0,
     2,
     {Leg(kRate174763, 0, 1, 2), Leg(kRate174763, 0, 0, 3), Leg(kRate174763, 0, 0, 3), Leg(kRate174763, 0, 1, 2)}},
    {4,
     24,
     0,
     2,
     {Leg(kRate349525, 0, 1, 2), Leg(kRate349525, 0, 0, 3), Leg(kRate262144, 1, 0, 3), Leg(kRate262144, 1, 1, 2)}},
    {2, 24, 0, 1, {Leg(kRate262144, 1, 1), Leg(kRate262144, 1, 0)}},
    {2, 24, 1, 1, {Leg(kRate87381, 1, 1, 0, 0, 0, 1), Leg(kRate87381, 1, 0, 0, 0, 0, 1)}},
};

// ---------------------------------------------------------------------------
// Two-bone legs

void LimbSegment::Setup(const ModelContext& context, const ShortVector& hipPoint, const ShortVector& restFoot, uint32_t,
                        uint32_t kneeIndex, bool) {
  // The bones are measured from the model's points on the leg's first query and kept from then on.
  const ShortVector k = ModelContext_Point(context, kneeIndex);
  upper2 = static_cast<int32_t>(LengthSq(Sub(hipPoint, k)));
  lower2 = static_cast<int32_t>(LengthSq(Sub(k, restFoot)));
  hipFootRest = static_cast<int16_t>(Length(Sub(hipPoint, restFoot)));
  reach = static_cast<int16_t>(Isqrt(upper2) + Isqrt(lower2));
  reach2 = int32_t(reach) * reach;
  halfRest = static_cast<int16_t>(hipFootRest / 2);
  // The foot may drift three eighths of the hip-foot rest length before it must step: a rest
  // length of 400 gives halfRest 200 and stepRadius 150.
  stepRadius = static_cast<int16_t>(halfRest * 3 / 4);
  stepRadius2 = int32_t(stepRadius) * stepRadius;
  restCopy = hipFootRest;
  halfRestCopy = halfRest;
}

// The knee is the apex of a triangle over the hip-foot line: along is how far down the line it
// sits, h how far off it. Two bones of 100 with the foot 160 away give along 80 and h 60.
void LimbSegment::Solve(const ShortVector& hipPoint, const Matrix& transform, uint16_t bend, uint16_t) {
  const ShortVector d = Sub(foot, hipPoint);
  float length;
  const Vec u = Unit(d, length);
  const float l = std::max(length, 1.0f);
  const Vec a = BendAxis(transform, bend);
  // The double cross product keeps the part of the bend axis that lies across the leg. It is not
  // brought back to unit length, so the knee's offset shrinks as the axis nears the leg line.
  Vec b = Cross(Cross(u, a), u);
  if (bend >= 3) b = {-b.x, -b.y, -b.z};
  const float along = l / 2 - float(lower2 - upper2) / (2 * l);
  const float h2 = float(upper2) - along * along;
  // A foot beyond both bones makes h2 negative; the knee then stays on the line.
  const float h = h2 > 0 ? std::sqrt(h2) : 0.0f;
  knee = Add(Add(hipPoint, ScaledF(u, along)), ScaledF(b, h));
}

// ---------------------------------------------------------------------------
// Three-joint legs

void LimbSegment3::Setup(const ModelContext& context, const ShortVector& hipPoint, const ShortVector& restFoot,
                         uint32_t ankleIndex, uint32_t kneeIndex, bool frontLeg) {
  const ShortVector k = ModelContext_Point(context, kneeIndex);
  const ShortVector a = ModelContext_Point(context, ankleIndex);
  upper2 = static_cast<int32_t>(LengthSq(Sub(hipPoint, k)));
  upperBone = Isqrt(upper2);
  lower2 = static_cast<int32_t>(LengthSq(Sub(k, a)));
  middleBone = Isqrt(lower2);
  foot2 = static_cast<int32_t>(LengthSq(Sub(a, restFoot)));
  footBone = Isqrt(foot2);
  reach = static_cast<int16_t>(footBone + middleBone + upperBone);
  reach2 = int32_t(reach) * reach;
  // Middle and foot bones taken as one straight length, for the knee estimate in Solve.
  lowerReach2 = (footBone + middleBone) * (footBone + middleBone);
  hipFootRest = static_cast<int16_t>(Length(Sub(hipPoint, restFoot)));
  if (frontLeg) {
    halfRest = stepRadius = static_cast<int16_t>(upperBone / 2);
  } else {
    // The slack between the stretched leg and its rest length. Bones of 100, 80 and 40 with a rest
    // length of 180 leave 40 and a radius of 30, so a foot drifting that far is at most 210 from
    // the hip, within the reach of 220.
    halfRest = static_cast<int16_t>(reach - hipFootRest);
    stepRadius = static_cast<int16_t>(3 * halfRest / 4);
  }
  stepRadius2 = int32_t(stepRadius) * stepRadius;
  restCopy = hipFootRest;
  halfRestCopy = halfRest;
}

// Places the knee first from an estimate, then fits the middle and foot bones between knee and
// foot. A foot out of reach is moved, so foot is an output here too.
void LimbSegment3::Solve(const ShortVector& hipPoint, const Matrix& transform, uint16_t bend, uint16_t secondBend) {
  float length;
  const Vec u = Unit(Sub(foot, hipPoint), length);
  const int32_t li = std::max(static_cast<int32_t>(length), 1);
  if (li >= reach) {
    // Straight: the foot is pulled in to the leg's reach.
    foot = Add(hipPoint, Scaled(u, reach));
    knee = Add(hipPoint, Scaled(u, upperBone));
    ankle = Sub(foot, Scaled(u, footBone));
    return;
  }
  const Vec x = BendAxis(transform, bend);
  // c is the hinge axis, square to the plane the leg bends in; swapping the operands turns the
  // bend round. Knee and ankle both use it, which keeps the leg in one plane.
  const Vec c = bend < 3 ? Cross(u, x) : Cross(x, u);
  const Vec b = Cross(c, u);
  int32_t along;
  // With secondBend 0 the lower two bones count as one straight bone. Otherwise the foot bone is
  // laid along the line and the other two bones span what remains.
  if (secondBend == 0) {
    along = static_cast<int32_t>((int64_t(li) * li - lowerReach2 + upper2) / (2 * li));
  } else {
    const int32_t l2 = li - footBone;
    along = l2 < 1 ? 0 : static_cast<int32_t>((int64_t(l2) * l2 - lower2 + upper2) / (2 * l2));
  }
  int32_t s = upperBone, h = 0;
  if (upperBone - along > 0) {
    // The knee is drawn back towards the hip by the shortfall less a quarter of the foot bone, at
    // most one foot bone. Upper bone 100, along 70 and foot bone 40 give k = 20, so s is 80 and h
    // is 60.
    const int32_t k = std::clamp((2 * (upperBone - along) - footBone / 2) / 2, 0, footBone);
    s = upperBone - k;
    const int64_t h2 = int64_t(upperBone) * upperBone - int64_t(s) * s;
    if (h2 > 0)
      h = Isqrt(h2);
    else
      s = upperBone;
  }
  knee = Add(Add(hipPoint, Scaled(u, s)), Scaled(b, h));

  float length2;
  const Vec u2 = Unit(Sub(foot, knee), length2);
  const int32_t l2i = static_cast<int32_t>(length2);
  const Vec b2 = Cross(c, u2);
  int32_t x2, h2 = 0;
  // Too far for the two lower bones: the ankle lies on the knee-foot line, one foot bone short of
  // the foot.
  if (l2i >= middleBone + footBone) {
    x2 = footBone;
  } else {
    // x2 is measured back from the foot. Middle bone 80, foot bone 60 and a distance of 100 give
    // x2 = 36 and an offset of 48.
    x2 = l2i < 1 ? 0 : static_cast<int32_t>((int64_t(l2i) * l2i - lower2 + foot2) / (2 * l2i));
    const int64_t rest = int64_t(foot2) - int64_t(x2) * x2;
    if (rest > 0) {
      h2 = Isqrt(rest);
      // The offset is subtracted below, so the negative sign puts the ankle on the side the knee
      // bends to; a nonzero secondBend puts it on the other side, for a zigzag leg.
      if (secondBend == 0) h2 = -h2;
    } else {
      x2 = std::min(x2, footBone);
    }
  }
  ankle = Sub(Sub(foot, Scaled(u2, x2)), Scaled(b2, h2));
}

// ---------------------------------------------------------------------------
// The rig

LimbRig::LimbRig(uint32_t kind) : table(&LimbRig_Tables[std::min(kind, kLimbRigKinds - 1)]) {
  for (int32_t i = 0; i < table->legCount; ++i) {
    if (table->threeJoint)
      legs[i] = std::make_unique<LimbSegment3>();
    else
      legs[i] = std::make_unique<LimbSegment>();
  }
}

LimbRig::~LimbRig() = default;

// A kind past the tables gives null, which the creature must allow for. Kind 4 needs its own class
// because its legs follow a gait cycle.
std::unique_ptr<LimbRig> LimbRig_Create(uint32_t kind) {
  if (kind >= kLimbRigKinds) return nullptr;
  if (kind == 4) return std::make_unique<GaitLimbRig>();
  return std::make_unique<LimbRig>(kind);
}

// Places the foot by the leg's state, then solves the joints from it. An inactive rig keeps the
// foot on the model's rest point, a leg not yet placed starts there, a planted foot holds its x
// and z, and a stepping one travels from stepStart to stepTarget.
void LimbRig::ComputeLeg(MobileObject& creature, LimbSegment& leg, int32_t index, const ModelContext& context,
                         const uint16_t* args) {
  const uint32_t ankleIndex = args[0] & 0xFF, restIndex = args[0] >> 8;
  const uint32_t hipIndex = args[1] & 0xFF, kneeIndex = args[1] >> 8;
  const ShortVector hip = ModelContext_Point(context, hipIndex);
  ShortVector rest = ModelContext_Point(context, restIndex);
  if (!(leg.legFlags & LimbSegment::kSetUp)) leg.Setup(context, hip, rest, ankleIndex, kneeIndex, index < 2);
  const FloatVector& up = creature.matrix.row[1];
  if (!active) {
    leg.foot = rest;
  } else if (!(leg.legFlags & LimbSegment::kPlaced)) {
    leg.foot = rest;
    leg.legFlags |= LimbSegment::kPlaced;
  } else if (leg.phase == 0) {
    // The height is read again on each solve, so a planted foot follows ground that changes under
    // it.
    leg.foot.y = Landscape_GetHeight(Landscape_CurrentMap(), leg.foot.x, leg.foot.z);
    rest = OnGround(rest, up, leg.halfRest);
    const ShortVector o = Sub(leg.foot, rest);
    leg.stepOffset = o;
    // The first solve after a landing skips the drift test, so the foot is not sent off again at
    // once.
    if (leg.legFlags & LimbSegment::kStepFinished) {
      leg.legFlags &= ~LimbSegment::kStepFinished;
    } else {
      const int64_t o2 = LengthSq(o);
      if (o2 > leg.stepRadius2) {
        // The next step lands about a quarter of the drift beyond the rest
        // position: o x k / m with m close to 65536 and k = -16385.
        leg.legFlags |= LimbSegment::kNeedsStep;
        const float m = std::sqrt(4294967296.0f - float(o2));
        // The narrowing to 16 bits supplies the sign: 49151 becomes -16385 and f about -0.25, so a
        // foot 200 behind aims 50 ahead. In a wider type f would be about 0.75 and the foot would
        // land on the side it drifted to.
        const int16_t k = static_cast<int16_t>((3 * static_cast<int32_t>(m)) >> 2);
        const float f = m != 0.0f ? float(k) / m : 0.0f;
        leg.stepOffset = ScaledF({float(o.x), float(o.y), float(o.z)}, f);
      }
      // A foot beyond the leg's reach is pulled in along the hip-foot line.
      const ShortVector d = Sub(leg.foot, hip);
      const int64_t d2 = LengthSq(d);
      if (d2 > int64_t(leg.reach) * leg.reach) {
        float length;
        const Vec u = Unit(d, length);
        leg.foot = Add(hip, Scaled(u, leg.reach));
      }
    }
  } else {
    // The target is worked out anew from the present rest point, so the foot lands in the right
    // place although the body has moved since the step began.
    leg.stepTarget = OnGround(Add(rest, leg.stepOffset), up, leg.halfRest);
    const auto lerp = [&](int16_t a, int16_t b) {
      return static_cast<int32_t>(a + ((int64_t(b - a) * leg.phase) >> 15));
    };
    const int32_t lift = static_cast<int32_t>((int64_t(leg.hipFootRest / 4) * SineTable_Lookup(leg.phase)) >> 15);
    leg.foot = {Wrap16(lerp(leg.stepStart.x, leg.stepTarget.x)), Wrap16(lerp(leg.stepStart.y, leg.stepTarget.y) + lift),
                Wrap16(lerp(leg.stepStart.z, leg.stepTarget.z))};
  }
  leg.hip = hip;
  const RigLegRecord& record = table->legs[index];
  leg.Solve(hip, creature.matrix, record.bend, record.secondBend);
  leg.legFlags |= LimbSegment::kSetUp | LimbSegment::kComputed;
}

// Whichever joint is asked for first solves the whole leg, so its operands must name all the leg's
// points; further queries before the next Update reuse the result.
bool LimbRig::GetPoint(MobileObject& creature, IntVector& out, const ModelContext& context, uint16_t kind,
                       const uint16_t* args) {
  const int32_t index = kind >> 8;
  const uint8_t joint = kind & 0xFF;
  if (index >= table->legCount || !args || (joint != 0 && joint != 1 && joint != 5)) return false;
  LimbSegment& leg = *legs[index];
  if (!(leg.legFlags & LimbSegment::kComputed)) ComputeLeg(creature, leg, index, context, args);
  const ShortVector* p = &leg.foot;
  if (joint == 1) p = &leg.knee;
  if (joint == 5) {
    LimbSegment3* three = leg.GetThirdJoint();
    // A two-bone leg has no ankle, and the creature falls back to the model's point.
    if (!three) return false;
    p = &three->ankle;
  }
  out = {p->x, p->y, p->z};
  return true;
}

void LimbRig::EndFrame() {
  for (int32_t i = 0; i < table->legCount; ++i) legs[i]->legFlags &= ~LimbSegment::kComputed;
  // The leg tried first moves round, so the same leg does not always win when coupled legs want to
  // step together.
  firstLeg = (firstLeg + 1) % table->legCount;
}

// Moves every step on by dt, starts the steps queries have asked for and returns how many feet
// landed. It reads kComputed to tell which legs were drawn, so EndFrame has to come after it.
int32_t LimbRig::StepFreely(MobileObject& creature, uint32_t dt) {
  const int32_t n = table->legCount;
  if (n == 2) {
    // A biped standing square sends its trailing foot forward.
    LimbSegment& a = *legs[0];
    LimbSegment& b = *legs[1];
    const bool still = a.phase == 0 && b.phase == 0 && !(a.legFlags & LimbSegment::kNeedsStep) &&
                       !(b.legFlags & LimbSegment::kNeedsStep);
    // Offsets that cancel, such as 50 and -50, mean the body stands midway between its feet and no
    // step is needed.
    if (still && LengthSq(Add(a.stepOffset, b.stepOffset)) > a.stepRadius2 / 8) {
      const bool aBehind = Dot(a.stepOffset, creature.velocity) < Dot(b.stepOffset, creature.velocity);
      LimbSegment& sent = aBehind ? a : b;
      const LimbSegment& other = aBehind ? b : a;
      sent.legFlags |= LimbSegment::kNeedsStep;
      const ShortVector v = creature.velocity;
      // The sent foot mirrors the other one about the body, led by an eighth of the velocity: with
      // the other at 40 and a velocity of 80 it aims for 10 - 40 = -30.
      sent.stepOffset =
          Sub({static_cast<int16_t>(v.x / 8), static_cast<int16_t>(v.y / 8), static_cast<int16_t>(v.z / 8)},
              other.stepOffset);
    }
  }
  int32_t steps = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = (firstLeg + k) % n;
    LimbSegment& leg = *legs[i];
    const RigLegRecord& record = table->legs[i];
    const int64_t inc = (int64_t(record.stepRate) * dt) >> 31;
    if (leg.phase != 0) {
      if (leg.phase + inc < 32768) {
        leg.phase = static_cast<uint16_t>(leg.phase + inc);
      } else {
        leg.phase = 0;
        leg.legFlags |= LimbSegment::kStepFinished;
        // stepTarget is fresh only if the leg was solved since the last update; otherwise the foot
        // stays where it is.
        if (leg.legFlags & LimbSegment::kComputed) leg.foot = leg.stepTarget;
        ++steps;
      }
    } else if (leg.legFlags & LimbSegment::kComputed) {
      if (!(leg.legFlags & LimbSegment::kNeedsStep)) continue;
      bool blocked = false;
      // A leg waits while a coupled leg is in the air, including one lifted earlier in this pass,
      // and keeps its kNeedsStep. In the first table leg 0 waits for legs 1 to 4, so leg 5 alone
      // can swing with it.
      for (int32_t c = 0; c < table->couplingCount; ++c) blocked |= legs[record.coupled[c]]->phase != 0;
      if (blocked) continue;
      leg.stepStart = leg.foot;
      leg.phase = static_cast<uint16_t>(std::min<int64_t>(inc, 32767));
      leg.legFlags &= ~LimbSegment::kNeedsStep;
    } else {
      // Not drawn: the foot is placed afresh when it is drawn again.
      leg.legFlags &= ~(LimbSegment::kNeedsStep | LimbSegment::kPlaced);
    }
  }
  for (int32_t s = 0; s < steps; ++s)
    Status_Release(World_PlaySound(table->footstepSound, creature.position, 4096, (FixMath_Random() >> 2) + 0x1E000));
  return steps;
}

// An inactive rig takes no steps but still drops its solved joints, so the legs go on following
// the body.
int32_t LimbRig::Update(MobileObject& creature, uint32_t dt) {
  if (!active) {
    for (int32_t i = 0; i < table->legCount; ++i) legs[i]->legFlags &= ~LimbSegment::kComputed;
    return 0;
  }
  const int32_t steps = StepFreely(creature, dt);
  EndFrame();
  return steps;
}

// ---------------------------------------------------------------------------
// The gait rig

GaitLimbRig::GaitLimbRig() : LimbRig(4) {}

// Chooses a gait by forward speed and sets both legs' phases straight from the shared cycle, so
// here the cycle and not the foot's drift decides when a foot lifts.
int32_t GaitLimbRig::Update(MobileObject& creature, uint32_t dt) {
  if (!active) return LimbRig::Update(creature, dt);
  const Matrix& m = creature.matrix;
  const ShortVector& v = creature.velocity;
  const float along = float(v.x) * m.row[2].x + float(v.y) * m.row[2].y + float(v.z) * m.row[2].z;
  const int32_t scale = std::max<int32_t>(creature.scale, 1);
  // Speed is taken relative to size, with 4096 as normal scale: 800 at scale 8192 counts as 400
  // and is still a walk. Moving backwards counts the same as forwards.
  const int64_t s = (int64_t(std::abs(static_cast<int32_t>(along))) << 12) / scale;
  int32_t g = 2;
  for (int32_t i = 0; i < 2; ++i) {
    if (kGaits[i].threshold >= s) {
      g = i;
      break;
    }
  }
  gait = g;
  if (g == 0) {
    // Walking: the cycle runs out to its end, and the legs step freely.
    if (cyclePhase != 0) {
      // Averaging with the threshold keeps the cycle running out even at a standstill, where it
      // goes on at 204.
      cyclePhase += CycleStep((kGaits[0].threshold + s) / 2, dt, kGaits[0].cycle);
      if (cyclePhase > 32767) cyclePhase = 0;
    }
    const int32_t steps = StepFreely(creature, dt);
    EndFrame();
    return steps;
  }
  Gait now = kGaits[1];
  if (g == 1) {
    const Gait& a = kGaits[0];
    const Gait& b = kGaits[1];
    // t is the place between the two thresholds. A speed of 2252 gives 16379, about half way, and
    // so a cycle of 1228 and a stride of 191.
    const int32_t t = static_cast<int32_t>((s - a.threshold) * 32768 / (b.threshold - a.threshold));
    const auto lerp = [t](int32_t x, int32_t y) { return x + static_cast<int32_t>((int64_t(y - x) * t) >> 15); };
    now.cycle = lerp(a.cycle, b.cycle);
    for (int32_t i = 0; i < 2; ++i) {
      now.legs[i].swingStart = LerpAngle(a.legs[i].swingStart, b.legs[i].swingStart, t);
      now.legs[i].swingEnd = LerpAngle(a.legs[i].swingEnd, b.legs[i].swingEnd, t);
      now.legs[i].stride = lerp(a.legs[i].stride, b.legs[i].stride);
    }
  }
  cyclePhase = (cyclePhase + CycleStep(s, dt, now.cycle)) & 0x7FFF;

  // The step: the velocity across the up axis, one stride of the cycle long.
  const FloatVector& up = m.row[1];
  const float vu = float(v.x) * up.x + float(v.y) * up.y + float(v.z) * up.z;
  const IntVector flat{static_cast<int32_t>(float(v.x) - vu * up.x), static_cast<int32_t>(float(v.y) - vu * up.y),
                       static_cast<int32_t>(float(v.z) - vu * up.z)};
  IntVector n;
  FixMath_NormaliseVector(n, flat);
  const int64_t span = (int64_t(creature.scale) * now.cycle) >> 12;
  int32_t steps = 0;
  for (int32_t i = 0; i < 2; ++i) {
    LimbSegment& leg = *legs[i];
    const GaitLeg& gl = now.legs[i];
    // With a span of 2048 a stride of 208 reaches at most 2048 x 208 / 256 = 1664.
    const auto part = [&](int32_t c) { return static_cast<int16_t>((((int64_t(c) * span) >> 31) * gl.stride) >> 8); };
    const int32_t window = (gl.swingEnd - gl.swingStart) & 0x7FFF;
    // Masking both differences lets a swing window run across the end of the cycle.
    const int32_t into = (cyclePhase - gl.swingStart) & 0x7FFF;
    if (!(leg.legFlags & LimbSegment::kComputed)) {
      // Not drawn: no foot to step from; it is placed afresh when drawn.
      leg.phase = 0;
      leg.legFlags &= ~(LimbSegment::kNeedsStep | LimbSegment::kPlaced);
    } else if (window != 0 && into < window) {
      // Taken just as the foot leaves the ground; the offset below is renewed on each update, so
      // the landing point follows changes of velocity.
      if (leg.phase == 0) leg.stepStart = leg.foot;
      leg.stepOffset = {part(n.x), part(n.y), part(n.z)};
      // The window is stretched to a full step: 4096 into a window of 16383 gives phase 8192. The
      // lower bound of 1 matters because phase 0 would mean planted.
      leg.phase = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(into) * 32768 / window, 1, 32767));
      leg.legFlags &= ~LimbSegment::kNeedsStep;
    } else if (leg.phase != 0) {
      leg.phase = 0;
      leg.legFlags |= LimbSegment::kStepFinished;
      if (leg.legFlags & LimbSegment::kComputed) leg.foot = leg.stepTarget;
      ++steps;
      Status_Release(World_PlaySound(24, leg.foot, 0x4000, 0x10000));
    }
  }
  // Must follow the loop, which relies on kComputed to tell which legs were drawn.
  EndFrame();
  return steps;
}
