/*
 * Ties a herd creature's body to a limb rig that supplies the foot, knee and ankle points its
 * model asks for. OnCreated builds the rig from the kind LoadTemplate read, so the template must
 * be loaded first. Move steps the rig once the body has moved; GetPoint answers from the rig or
 * falls back to the model's own points. The rig may be null, for an unknown kind or once a death
 * stage has dropped it, so it is tested before use. SwayingCreature adds two swinging values that
 * the model reads as attributes.
 */
#include "game/creatures/LeggedCreature.h"

#include <algorithm>

#include "game/base/DrawContext.h"
#include "game/objects/Particle.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"

namespace {

constexpr size_t kRigKindAt = 116;

// The model's own point of a joint query: the rest foot, the knee point or
// the ankle point.
uint32_t ModelPointIndex(uint8_t joint, const uint16_t* operands) {
  // Operand word 0 holds the ankle index in its low byte and the rest foot in its high byte; word
  // 1 holds the knee in its high byte. Without operands point 0 stands in.
  if (!operands) return 0;
  if (joint == 1) return operands[1] >> 8;
  if (joint == 5) return operands[0] & 0xFF;
  return operands[0] >> 8;
}

}  // namespace

LeggedCreature::LeggedCreature() { pickupsAboutVertical = 1; }

LeggedCreature::~LeggedCreature() = default;

void LeggedCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  HerdCreature::LoadTemplate(params, data);
  if (data.Size() < kTemplateEnd)
    data.Fail("legged creature template of %zu bytes, short of %u", data.Size(), unsigned(kTemplateEnd));
  rigKind = data.U32At(kRigKindAt);
}

bool LeggedCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key == 25) return true;
  if (key > 25) return false;
  return HerdCreature::SetProperty(key, value);
}

void LeggedCreature::OnCreated() {
  rig = LimbRig_Create(rigKind);
  SelectWeaponBySide();
  HerdCreature::OnCreated();
}

void LeggedCreature::Update(uint32_t dt) {
  freshUpdate = 1;
  HerdCreature::Update(dt);
}

void LeggedCreature::UpdateGhost(uint32_t dt) {
  // The count of landed feet is dropped here, so a ghost does not hop from them.
  freshUpdate = 1;
  if (rig) rig->Update(*this, dt);
}

void LeggedCreature::Draw(RenderView& view) {
  HerdCreature::Draw(view);
  freshUpdate = 0;
}

IntVector& LeggedCreature::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                    const uint16_t* operands) {
  const uint8_t joint = kind & 0xFF;
  if (joint != 0 && joint != 1 && joint != 5) return HerdCreature::GetPoint(out, context, kind, operands);
  const bool answered = rig && rig->GetPoint(*this, out, context, kind, operands);
  if (answered && lifeState != 1) return out;
  // The model's own point is fetched even when the rig has answered, because the smoke of a dying
  // body starts there.
  const ShortVector p = ModelContext_Point(context, ModelPointIndex(joint, operands));
  if (!answered) out = {p.x, p.y, p.z};
  if (lifeState != 1 || !freshUpdate || FixMath_Random() >= 1024) return out;
  // A dying body smokes from its joints, more as each stage wears on.
  const int32_t stage = std::clamp(deathStage, 0, 3);
  // t grows with the time spent in the stage. The floor of 1 prevents a division by zero for
  // durations below 65536. A duration of 0x640000 gives a divisor of 100, so a behaviourTime of
  // 1000000 makes t 10000.
  const int32_t t = static_cast<int32_t>(behaviourTime / std::max<uint32_t>(uint32_t(stageDurations[stage]) >> 16, 1));
  const int32_t r = FixMath_Random();
  int32_t smoke = -1;
  switch (stage) {
    case 0:
      smoke = r > t ? 8 : 11;
      break;
    case 1:
      if (r <= t / 2) smoke = 6;
      break;
    case 2:
      smoke = 6;
      break;
    default:
      // In the last stage the smoke thins out, as r has to reach a growing t.
      if (r >= t) smoke = 5;
      break;
  }
  if (smoke < 0) return out;
  const int32_t vx = 32 - (FixMath_Random() >> 11);
  const int32_t vy = (FixMath_Random() >> 9) + 64;
  const int32_t vz = 32 - (FixMath_Random() >> 11);
  Particle_Spawn(smoke, p, {int16_t(vx), int16_t(vy), int16_t(vz)}, 0x800);
  return out;
}

FloatVector LeggedCreature::UpGoal(const FloatVector& normal) const {
  if (rigKind != 3 && rigKind != 4) return normal;
  if (lifeState == 3) return {0, 1, 0};
  // Hurt, it falls on its side.
  const FloatVector& f = matrix.row[2];
  // Forward cross normal points sideways along the ground, so taking it as the up axis lays the
  // body over.
  return {f.y * normal.z - f.z * normal.y, f.z * normal.x - f.x * normal.z, f.x * normal.y - f.y * normal.x};
}

void LeggedCreature::Move(uint32_t dt, const SteerCommand& steer) {
  HerdCreature::Move(dt, steer);
  if (!rig) return;
  const int32_t steps = rig->Update(*this, dt);
  if (steps == 0 || (rigKind != 3 && rigKind != 4) || lastContact.traction == 0 || lifeState <= 1) return;
  const FloatVector& f = matrix.row[2];
  const float forward = float(velocity.x) * f.x + float(velocity.y) * f.y + float(velocity.z) * f.z;
  if (forward <= 50) return;
  // A landing foot throws a hopper up off the ground and tips it forward.
  const int32_t impulse = (int32_t(lastContact.support) * steps) >> 3;
  // The push is an eighth of the ground's support for each foot landed: a support of 800 and two
  // feet give 200 along the ground normal.
  AddVelocity({static_cast<int16_t>(lastNormal.x * float(impulse)), static_cast<int16_t>(lastNormal.y * float(impulse)),
               static_cast<int16_t>(lastNormal.z * float(impulse))});
  // Unlike the push, the tip is the same however many feet landed.
  matrix.RotateX(1024);
}

void LeggedCreature::DyingStart(uint8_t on) {
  HerdCreature::DyingStart(on);
  if (on && rig) rig->Reset(0);
}

void LeggedCreature::DeathStage(uint8_t on) {
  // Once the rig is gone GetPoint gives the model's own points and Move returns before any hop.
  if (on && deathStage == 0 && (templateFlags & kHerdDoubleBurst)) rig.reset();
  if (on && deathStage == 1 && (templateFlags & kHerdStage1Rig)) rig.reset();
  HerdCreature::DeathStage(on);
}

// ---------------------------------------------------------------------------
// Swaying

int16_t SwayingCreature::GetAttribute(uint32_t channel) {
  if (channel == 1) return static_cast<int16_t>(swayA);
  if (channel == 2) return static_cast<int16_t>(swayB);
  return LeggedCreature::GetAttribute(channel);
}

void SwayingCreature::Move(uint32_t dt, const SteerCommand& steer) {
  LeggedCreature::Move(dt, steer);
  if (lifeState != 3) return;
  // Each value swings between about -4096 and 4096 at a fresh rate each way;
  // B rises about twice as fast as it falls.
  if (swayA > 4096) swayRateA = -0x2000000 - ((FixMath_Random() & ~3) << 9);
  if (swayA < -4096) swayRateA = ((FixMath_Random() & ~3) + 0x10000) << 9;
  // Both values start at 8193, past the limit, so the first move at full life picks falling rates.
  // With a dt of 65536 and a random draw of 0, A moves by 1024 either way, while B falls by 512
  // and rises by 1056.
  swayA += static_cast<int32_t>((int64_t(dt) * swayRateA) >> 31);
  if (swayB > 4096) swayRateB = -0x1000000 - ((FixMath_Random() & ~7) << 8);
  if (swayB < -4096) swayRateB = ((FixMath_Random() & ~7) + 0x21000) << 8;
  swayB += static_cast<int32_t>((int64_t(dt) * swayRateB) >> 31);
}
