/*
 * Puts loose bodies to sleep once they stop, and keeps the colour and the holder of the carryable
 * light. TestRest compares the position with the one stored at the previous call and sorts the
 * body into moved, moving, still or asleep. Update must ask it before IntegrateMotion, whose
 * movement is what the next call detects. A sleeping body skips damping and motion altogether.
 */
#include "game/ordnance/SettlingObject.h"

#include <algorithm>
#include <cstdlib>

#include "game/landscape/DynamicLight.h"
#include "game/objects/ObjectManager.h"
#include "kit/core/FixMath.h"

namespace {

// Wake-up flags: 21 wake on damage, 22 woken by damage, 26 asleep.
constexpr uint32_t kWakeFlags = kFlagDamageLatch | kFlagDamageLatched | kFlagAsleep;

// The settling damping of one velocity component: it loses
// (u x (dt >> 5)) >> 14, and stops when it is slow or would pass zero.
int16_t Damp(int16_t u, uint32_t dt) {
  if (u == 0) return 0;
  // For a speed of 1000 and a step of 16384 the loss is (1000 x 512) >> 14 = 31, leaving 969. From
  // a step of 524288 on the loss is at least the whole speed, and the test below gives 0 instead
  // of a reversal.
  const int64_t k = (int64_t(u) * (dt >> 5)) >> 14;
  if (std::abs(int32_t(u)) >= 33 && (u > 0 ? u > k : u < k)) return static_cast<int16_t>(u - k);
  return 0;
}

}  // namespace

void SettlingObject::Wake() {
  restTimer = 0;
  WriteFlags(flags & ~kWakeFlags);
}

SettlingObject::Rest SettlingObject::TestRest(uint32_t dt, ShortVector& travelled) {
  if (position.x != lastPosition.x || position.y != lastPosition.y || position.z != lastPosition.z) {
    // Wrapped to 16 bits, so a body crossing from 32760 to -32760 has travelled 16.
    travelled = {Wrap16(position.x - lastPosition.x), Wrap16(position.y - lastPosition.y),
                 Wrap16(position.z - lastPosition.z)};
    lastPosition = position;
    if (restTimer) Wake();
    return Rest::kMoved;
  }
  if (velocity.x == 0 && velocity.z == 0 && std::abs(int32_t(velocity.y)) < 33) {
    // Tested before the timer, or a sleeping body would return below and never notice the damage.
    if (flags & kFlagDamageLatched) {
      Wake();
      return Rest::kStill;
    }
    // A timer set past kSettleTime, as PhysicsObject::LoadTemplate does, counts as asleep from the
    // first call.
    if (restTimer >= kSettleTime) return Rest::kAsleep;
    // Added in 64 bits so that a huge step cannot wrap the timer back to a small value.
    restTimer = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(restTimer) + dt, kSettleTime));
    if (restTimer >= kSettleTime) {
      WriteFlags(flags | kFlagAsleep);
      return Rest::kAsleep;
    }
    return Rest::kStill;
  }
  if (restTimer) Wake();
  return Rest::kMoving;
}

void SettlingObject::Update(uint32_t dt) {
  ShortVector travelled{0, 0, 0};
  const Rest rest = TestRest(dt, travelled);
  if (rest == Rest::kAsleep) return;
  if (rest != Rest::kStill) velocity = {Damp(velocity.x, dt), Damp(velocity.y, dt), Damp(velocity.z, dt)};
  IntegrateMotion(dt, 9);
}

uint32_t CarryableLight::ColourAt(uint32_t phase, int shift) {
  // One colour cycle takes 65536 x 32 = 2097152 units of phase. That divides the 32-bit range
  // evenly, so the colour does not jump when the phase wraps.
  const int32_t a = static_cast<int32_t>((phase >> 5) & 0xFFFF);
  // Cutting each sine to 8 bits keeps the sign bits of a negative one out of the neighbouring
  // channels.
  auto byte = [shift](int32_t angle) { return uint32_t(uint8_t(int8_t(SineTable_Lookup(angle & 0xFFFF) >> shift))); };
  return byte(a) | byte(a + 0x5555) << 8 | byte(a + 0xAAAA) << 16;
}

void CarryableLight::DrawPass() {
  colourPhase += LastUpdateStep;
  DynamicLight_Add(position.x, position.z, 1024, ColourAt(colourPhase));
}

void CarryableLight::ReleaseHolder() {
  // The holder is looked up by handle, so one that has vanished is simply forgotten.
  if (DynamicObject* h = GameObject_FromHandle(holder)) h->WriteFlags(h->flags & ~kFlagCarriesLight);
  holder = NoObjectHandle;
}

bool CarryableLight::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  const bool done = DynamicObject::TakeControl(take, by, saved);
  if (take && done) holder = by;
  // A let-go whose flags came back as they were answers false, yet the lamp
  // is free: its holder is let go as well.
  if (!take && holder != NoObjectHandle && !(flags & kFlagUnderControl)) ReleaseHolder();
  return done;
}

bool CarryableLight::UpdateCarried(DynamicObject* carrier, uint32_t) {
  // Sets the flag on the carrier that ReleaseHolder later clears.
  if (carrier) carrier->SetFlags(kFlagCarriesLight);
  return true;
}

void CarryableLight::Die(ObjectHandle) {
  // Must happen while the lamp still knows its holder, or the carrier would keep the flag after
  // the lamp is gone.
  ReleaseHolder();
  Kill();
}

DEFINE_MODULE(SettlingObjectModule, {Module_NoInit, Noop})
