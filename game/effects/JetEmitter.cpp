/*
 * Runs the weapon jets and the exploding body. Signals keep a jet alive and queue hits, Update
 * lands those on the owner's target, and Follow, called while drawing, sets position and aim.
 * UpdateGhost throws particles along that aim, and the class data carries it to other machines.
 * The beam shares the life and hit handling but draws itself: it scales the aim, has
 * BeamJetEmitter_Joints lay out two strands and turns neighbouring joints into screen quads.
 * Remote copies in a session skip Follow and keep the aim they received.
 */
#include "game/effects/JetEmitter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/objects/AiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/Particle.h"
#include "game/objects/ParticlePool.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

namespace {

bool RemoteInSession(const DynamicObject& o) { return NetSessionActive && (o.flags & kFlagGhost); }

// The product of a 1.31 fraction and a 1.31 vector component, in 64 bits.
int64_t Mul31(int64_t a, int64_t b) { return (a * b) >> 31; }

// Components are 1.31 fractions held in 64 bits, since a product of two reaches 2^62 before Mul31
// shifts it back.
struct Vector31 {
  int64_t x, y, z;
};

Vector31 Cross(const Vector31& a, const Vector31& b) {
  return {Mul31(a.y, b.z) - Mul31(a.z, b.y), Mul31(a.z, b.x) - Mul31(a.x, b.z), Mul31(a.x, b.y) - Mul31(a.y, b.x)};
}

}  // namespace

DEFINE_MODULE(JetEmitterModule, {Module_NoInit, Noop}, {ParticleModule_Open, ParticleModule_Close})

void JetEmitter::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  // The cast lets a template carry a negative amount: 65526 is read as -10.
  damageAmount = static_cast<int16_t>(data.U16());
}

void JetEmitter::Update(uint32_t dt) {
  // Tested before the subtraction because life is unsigned: 10,000 less a dt of 16,000 would wrap
  // to a huge life.
  if (life <= dt) {
    life = 0;
    Kill();
    return;
  }
  life -= dt;
  UpdateGhost(dt);
  DynamicObject* owner = GameObject_FromHandle(parent);
  if (!owner) {
    Kill();
    return;
  }
  // Hits wait here while the owner has no target: three queued before one appears all land in the
  // same update. The count starts at 1, so a new jet hits once without a signal.
  if (pendingHits == 0) return;
  MobileObject* mobile = owner->AsMobileObject();
  AiTarget* target = mobile ? mobile->GetAiTarget() : nullptr;
  if (!target) return;
  DamageRecord hit;
  GetDamage(hit);
  for (uint32_t i = 0; i < pendingHits; ++i) World_Services.applyHit(hit, *target, owner->handle);
  pendingHits = 0;
}

void JetEmitter::Follow() {
  if (RemoteInSession(*this)) return;
  DynamicObject* o = GameObject_FromHandle(parent);
  MobileObject* owner = o ? o->AsMobileObject() : nullptr;
  if (!owner) return;
  if (WeaponBank* bank = owner->GetWeaponBank()) position = bank->GetMountPosition(1, mount, owner);
  if (AiTarget* target = owner->GetAiTarget()) {
    target->Refresh();
    const ShortVector& p = target->GetPosition();
    // The difference wraps with the world, so the aim takes the short way over its edge: from x
    // -32000 to 32000 is -1536, not 64000.
    aim = {Wrap16(int32_t(p.x) - position.x), Wrap16(int32_t(p.y) - position.y), Wrap16(int32_t(p.z) - position.z)};
  } else {
    // Without a target the aim is 2000 units along the owner's third matrix row.
    const FloatVector& f = owner->matrix.row[2];
    aim = {static_cast<int16_t>(f.x * 2000.0f), static_cast<int16_t>(f.y * 2000.0f),
           static_cast<int16_t>(f.z * 2000.0f)};
  }
}

void JetEmitter::Draw(RenderView& view) {
  if (RemoteInSession(*this)) return;
  Follow();
  if (graphicId != kNoGraphic) DynamicObject::Draw(view);
}

// The aim is normalised first, so the particles' speed stays near 3000 however far the target is.
void JetEmitter::UpdateGhost(uint32_t) {
  if (FixMath_Random() % 3 != 0) return;
  FloatVector d;
  d.SetNormalised(aim.x, aim.y, aim.z);
  d.NormaliseQuantised();
  const ShortVector v{static_cast<int16_t>(d.x * 3000.0f), static_cast<int16_t>(d.y * 3000.0f),
                      static_cast<int16_t>(d.z * 3000.0f)};
  Particle_SpawnBurst(5, position, &v, 0);
}

void JetEmitter::OnNetStart() {
  DynamicObject::OnNetStart();
  if (!(flags & kFlagGhost) && levelIndex < 0) dirtyMask |= 0x280;
}

int32_t JetEmitter::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code != 1 && code != 2) return 0;
  // Life is set, not added to: with 100,000 µs left it becomes 600,000, so repeated signals never
  // pile up time.
  life = kJetLife;
  if (code == 2) ++pendingHits;
  return 1;
}

// Borrowing bit 0 costs x and y at most one unit: an x of -5 on mount 0 goes out as -6. The low
// byte comes first, and -1 means too little room.
int16_t JetEmitter::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (room < kJetNetExtraBytes) return -1;
  const uint16_t words[3] = {
      static_cast<uint16_t>((uint16_t(aim.x) & ~1u) | (mount & 1u)),
      static_cast<uint16_t>((uint16_t(aim.y) & ~1u) | (damageAmount < 0 ? 1u : 0u)),
      static_cast<uint16_t>(aim.z),
  };
  for (int i = 0; i < 3; ++i) {
    buffer[2 * i] = static_cast<uint8_t>(words[i]);
    buffer[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return kJetNetExtraBytes;
}

void JetEmitter::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (!data || length < kJetNetExtraBytes) return;
  auto word = [&](int i) { return static_cast<int16_t>(uint16_t(data[2 * i] | data[2 * i + 1] << 8)); };
  aim = {word(0), word(1), word(2)};
  mount = static_cast<uint8_t>(aim.x & 1);
  // Only the sign travels, so -1 stands for whatever negative amount the sender has; a clear bit
  // leaves the amount as it was.
  if (aim.y & 1) damageAmount = -1;
}

// ---------------------------------------------------------------------------
// The beam

void BeamJetEmitter::Update(uint32_t dt) {
  beamTime += dt;
  JetEmitter::Update(dt);
}

// Replaces the jet's particle bursts. At a tenth of a unit per µs, a full turn of 65536 takes
// 655,360 µs.
void BeamJetEmitter::UpdateGhost(uint32_t dt) {
  if (mount & 1)
    beamPhase -= dt / 10;
  else
    beamPhase += dt / 10;
}

// The factor counts in 1/32768: at a beamTime of 81,920 it is 16384, half the aim. Growth is
// tested first, so a beam still growing is scaled by its age even when its life is nearly out.
ShortVector BeamJetEmitter::DrawnAim() const {
  if (RemoteInSession(*this)) return aim;
  int64_t factor;
  if (beamTime / 5 < 32767)
    factor = beamTime / 5;
  else if (life < 65534)
    factor = life / 2;
  else
    return aim;
  return {static_cast<int16_t>(aim.x * factor / 32768), static_cast<int16_t>(aim.y * factor / 32768),
          static_cast<int16_t>(aim.z * factor / 32768)};
}

// Unlike the plain jet, a remote copy is drawn too; Follow returns at once and leaves its position
// and aim alone.
void BeamJetEmitter::Draw(RenderView& view) {
  Follow();
  // The stored aim stays the whole one (the record carries it); only the
  // beam drawn grows and shrinks.
  View_SetObjectPosition(position.x, position.y, position.z);
  DrawBeam(view, DrawnAim());
}

void BeamJetEmitter_Joints(const ShortVector& aim, int strand, int32_t phase, int32_t turn,
                           IntVector (&joints)[kBeamJoints]) {
  const int64_t ax = aim.x, ay = aim.y, az = aim.z;
  // The squares can add up to about 3.2 billion, more than 31 bits hold.
  const auto L = static_cast<int64_t>(FixMath_Sqrt64(static_cast<uint64_t>(ax * ax + ay * ay + az * az)));
  Vector31 P{0, 0, 0}, Q{0, 0, 0};
  if (L > 0) {
    // Two equal vectors across the beam, perpendicular to each other; the
    // products of these 1.31 fractions take 64 bits.
    const auto unit = [&](int64_t c) { return int64_t(FixMath_Fraction(static_cast<int32_t>(c), int32_t(L))); };
    const Vector31 n{unit(ax), unit(ay), unit(az)};
    // P is perpendicular to n, so Q comes out as long as P. A beam along z gives P along x and Q
    // along -y. With a zero length both stay zero and the division is avoided.
    P = Cross(n, {n.y, -n.z, -n.x});
    Q = Cross(P, n);
  }
  for (int32_t i = 1; i <= kBeamJoints; ++i) {
    int64_t x = ax * i / kBeamJoints, y = ay * i / kBeamJoints, z = az * i / kBeamJoints;
    if (strand == 0) {
      x += (FixMath_Random() >> 12) - 8;
      y += (FixMath_Random() >> 12) - 8;
      z += (FixMath_Random() >> 12) - 8;
    } else {
      // The factor runs 0 to 7 over joints 1 to 8 and 7 to 0 over 9 to 16, so the spiral ends
      // exactly on the aim. For a length of 1280 the widest radius is 70.
      const int64_t r = (i <= 8 ? i - 1 : kBeamJoints - i) * L / 128;
      // A quarter turn of 0x4000 ahead makes the sine table give the cosine.
      const int64_t c = (r * SineTable_Lookup(phase + 0x4000)) >> 15;
      const int64_t s = (r * SineTable_Lookup(phase)) >> 15;
      x += Mul31(c, P.x) + Mul31(s, Q.x);
      y += Mul31(c, P.y) + Mul31(s, Q.y);
      z += Mul31(c, P.z) + Mul31(s, Q.z);
      phase += turn;
    }
    joints[i - 1] = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
  }
}

// The zones of both ends are merged, so an axis without its inside bit has both ends off screen.
// Left with left is skipped, but left with right may cross the screen and is kept.
bool BeamSegment_Skipped(const ProjectedPoint& a, const ProjectedPoint& b) {
  const uint8_t z = a.zone | b.zone;
  if (z & kZoneBehind) return true;
  const uint8_t x = z & (kZoneLeft | kZoneInsideX | kZoneRight);
  const uint8_t y = z & (kZoneAbove | kZoneInsideY | kZoneBelow);
  if (!(x & kZoneInsideX) && x != (kZoneLeft | kZoneRight)) return true;
  if (!(y & kZoneInsideY) && y != (kZoneAbove | kZoneBelow)) return true;
  return a.fog == 255 && b.fog == 255;
}

void BeamJetEmitter::DrawBeam(RenderView& view, const ShortVector& a) {
  if (!view.drawList || (a.x == 0 && a.y == 0 && a.z == 0)) return;
  const int16_t graphicId = damageAmount < 0 ? kNegativeBeamGraphic : kBeamGraphic;
  const uint8_t* graphic = Game_GetGraphic(graphicId);
  if (!graphic) return;
  const PointProjector project =
      view.projection && view.projection->objectFogged ? view.projection->objectFogged : View_ProjectObjectPointFogged;
  uint8_t lit[4];
  View_GetLitColour(lit);
  // Each joint turns 33.75 degrees. The sign is opposite to the phase's change in UpdateGhost, so
  // on either mount the windings travel away from the emitter.
  const int32_t turn = (mount & 1) ? 0x1800 : -0x1800;
  for (int strand = 0; strand < 2; ++strand) {
    IntVector joints[kBeamJoints];
    BeamJetEmitter_Joints(a, strand, static_cast<int32_t>(beamPhase), turn, joints);
    ProjectedPoint previous{};
    project(previous, 0, 0, 0);
    int32_t previousOffset[2] = {6, 6};
    for (const IntVector& joint : joints) {
      ProjectedPoint at{};
      project(at, joint.x, joint.y, joint.z);
      const int64_t dx = std::abs(int64_t(at.x) - previous.x), dy = std::abs(int64_t(at.y) - previous.y);
      // Widens the strand mostly across its run: dx 30 and dy 10 give offsets 2 and 6, a vertical
      // segment 6 and 0. Two joints on the same point give 6 and 6.
      const auto wx = static_cast<int32_t>(dx == 0 ? 6 : std::min<int64_t>(6 * dy / dx, 6));
      const auto wy = static_cast<int32_t>(dy == 0 ? 6 : std::min<int64_t>(6 * dx / dy, 6));
      if (!BeamSegment_Skipped(previous, at)) {
        const bool fogged = previous.fog != 0 || at.fog != 0;
        const int primitive = fogged ? kPrimTexLitFog : kPrimTexLit;
        PrimitiveRecordWriter quad(primitive, 4);
        // Vertices 0 and 1 reuse the previous joint's offset, so neighbouring quads share an edge
        // and leave no gap at the bend.
        quad.Vertex(0, Wrap16(previous.x + previousOffset[0]), Wrap16(previous.y + previousOffset[1]), previous.depth)
            .Vertex(1, previous.x, previous.y, previous.depth)
            .Vertex(2, at.x, at.y, at.depth)
            .Vertex(3, Wrap16(at.x + wx), Wrap16(at.y + wy), at.depth);
        quad.Graphic(graphic).Light(0, lit[0], lit[1], lit[2], lit[3]);
        if (fogged) {
          quad.FogColour(view.fogColour);
          for (int c = 0; c < 4; ++c) quad.FogAmount(c, c < 2 ? previous.fog : at.fog);
        }
        // The list takes units of 16 bytes, rounded up: a record of 100 bytes needs 7.
        const uint32_t units = (quad.Size() + 15) / 16;
        void* payload =
            view.drawList->Add(previous.depth, Renderer::SlotOperation(kSlotFirstQuad + primitive), 0, 0, 0, units);
        std::memcpy(payload, quad.Record(), units * 16);
      }
      // Done for skipped segments too, or the next quad would start from a joint further back.
      previous = at;
      previousOffset[0] = wx;
      previousOffset[1] = wy;
    }
  }
}

// ---------------------------------------------------------------------------
// The explosive body

void ExplosiveBody::Update(uint32_t dt) {
  IntegrateMotion(dt, 13);
  // Refilled before the burning step, so damage short of the maximum is wiped, while fire works on
  // full hit points.
  hitPoints = maxHitPoints;
  UpdateBurning(dt);
}

int32_t ExplosiveBody::HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t) {
  if (code != 5) return 0;
  Destroy();
  if (sender && sender->templateId == 14) sender->Destroy();
  return 0;
}

// A ghost leaves out only the child; the burst, the broadcast and Kill run there as well.
void ExplosiveBody::Die(ObjectHandle) {
  // The owner's child reaches the other machines as an object of its own.
  if (!(flags & kFlagGhost)) SpawnChild(nullptr, 54, nullptr);
  Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
  Broadcast(2000, 12, 2000);
  Kill();
}
