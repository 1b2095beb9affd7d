// What the vehicle moves about besides itself: the load on its tow cable,
// the objects it collects into its hold and drops again, and the capture
// item it carries in a network game.
#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/creatures/WorkerCreature.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Status.h"

namespace {

// The cable hooks bodies of this template, within 600 across.
constexpr uint16_t kTowTemplate = 39;
constexpr uint32_t kTowItem = 54;
constexpr uint32_t kHookSquaredRadius = 600 * 600;
// The cable's length eases towards this.
constexpr int32_t kCableRest = 400;
// The cable's beads lie about this far apart.
constexpr int32_t kBeadSpacing = 30;
// After a collect or a drop both buttons rest this long (µs); a capture item
// let go is not taken back for the second.
constexpr int32_t kButtonRest = 250000;
constexpr int32_t kCarryRest = 1000000;
constexpr int32_t kHoldFullText = 366;
constexpr int32_t kSideNone = 18;

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
// The wrapped difference of two world coordinates.
int64_t Diff(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

int64_t Length(int64_t x, int64_t y, int64_t z) { return FixMath_Sqrt64(static_cast<uint64_t>(x * x + y * y + z * z)); }

void PlayThrice(const ShortVector& at, const uint32_t (&pitches)[3]) {
  for (uint32_t pitch : pitches) Status_Release(World_PlaySoundEx(2, at, 0x10000, pitch, false));
}

// The hold's search: the nearest object within 1500 across and less than
// 1500 up or down, not of side 18.
class CollectScorer final : public ObjectScorer {
 public:
  explicit CollectScorer(const PlayerVehicle& vehicle) : vehicle_(vehicle) {}
  uint32_t Score(DynamicObject* object, uint32_t squaredDistance) override {
    if (object->side == kSideNone || squaredDistance >= 2250000u ||
        std::abs(Diff(object->position.y, vehicle_.position.y)) >= 1500)
      return 0;
    return 0x7FFFFFFFu - squaredDistance;
  }

 private:
  const PlayerVehicle& vehicle_;
};

// The cable's search: the nearest body made from the tow template.
class TowScorer final : public ObjectScorer {
 public:
  uint32_t Score(DynamicObject* object, uint32_t squaredDistance) override {
    return object->templateId == kTowTemplate ? 0xFFFFFFFFu - squaredDistance : 0;
  }
};

}  // namespace

bool PlayerVehicle::CollectObject(DynamicObject* object) {
  if (!object || !heldObjects.Take(handle, object)) return false;
  if (object->AsWorkerCreature() && object->side != 0) {
    object->side = side;
    object->hitPoints = object->maxHitPoints;
  }
  PlayThrice(position, {0x4000, 0x6000, 0x8000});
  ForceFeedback_Play(12, kForceFeedbackDefaultIterations);
  return true;
}

void PlayerVehicle::UpdateTow(uint32_t dt, ControlRecord& record, PlayerController* player) {
  const int32_t rate = static_cast<int32_t>(dt >> 5);
  if (towedObject == NoObjectHandle) {
    if (!player || !player->HasItem(kTowItem) || !record.flag1) return;
    ObjectSearchExcluding search;
    search.origin = this;
    search.requiredFlags = kFlagLiveTarget;
    search.excludedFlags = kFlagUnderControl;
    search.squaredRadius = kHookSquaredRadius;
    TowScorer scorer;
    search.Run(scorer);
    if (!search.best) return;
    const ShortVector& p = search.best->position;
    towedObject = search.best->handle;
    towLength = static_cast<int32_t>(Length(Diff(position.x, p.x), Diff(position.y, p.y), Diff(position.z, p.z)));
    // Hooking is this press's whole work: the hold does not collect too.
    record.flag1 = 0;
    return;
  }
  if (record.flag2) {
    towedObject = NoObjectHandle;
    record.flag2 = 0;
    return;
  }
  DynamicObject* load = GameObject_FromHandle(towedObject);
  if (!load) {
    towedObject = NoObjectHandle;
    return;
  }
  if (!(load->flags & kFlagInUpdateList)) return;
  const int32_t ease = static_cast<int32_t>((int64_t(kCableRest) * rate) >> 15);
  if (towLength > kCableRest)
    towLength = std::max(towLength - ease, kCableRest);
  else
    towLength = std::min(towLength + ease, kCableRest);
  if (ObjectManager* objects = ObjectManager_Current()) objects->MarkUpdated(load);

  // The load drags as if heavier the faster the two ends part or close.
  const int64_t m1 = mass;
  const int64_t m2 = load->mass + Length(int64_t(velocity.x) - load->velocity.x, int64_t(velocity.y) - load->velocity.y,
                                         int64_t(velocity.z) - load->velocity.z) /
                                      3;
  const int64_t total = std::max<int64_t>(m1 + m2, 1);
  const int64_t r[3] = {Diff(position.x, load->position.x), Diff(position.y, load->position.y),
                        Diff(position.z, load->position.z)};
  const int64_t d = Length(r[0], r[1], r[2]);
  const int64_t L = towLength;
  // Between half its length and its length the cable hangs slack.
  const bool taut = d > L || d < L / 2;
  // From the load towards the vehicle: the cable as it lies (slack), or at
  // its new length (taut; straight up when the two ends meet).
  int64_t along[3] = {r[0], r[1], r[2]};
  int64_t length = d;
  if (taut) {
    length = d > L ? L : L / 2;
    for (int i = 0; i < 3; ++i) along[i] = d ? r[i] * length / d : (i == 1 ? length : 0);
    // The two ends part or close about their mass-weighted centre.
    ShortVector ends[2] = {position, load->position};
    ShortVector speeds[2] = {velocity, load->velocity};
    int16_t* p[2][3] = {{&ends[0].x, &ends[0].y, &ends[0].z}, {&ends[1].x, &ends[1].y, &ends[1].z}};
    int16_t* v[2][3] = {{&speeds[0].x, &speeds[0].y, &speeds[0].z}, {&speeds[1].x, &speeds[1].y, &speeds[1].z}};
    for (int i = 0; i < 3; ++i) {
      const int64_t move[2] = {(along[i] - r[i]) * m2 / total, (r[i] - along[i]) * m1 / total};
      for (int e = 0; e < 2; ++e) {
        *p[e][i] = Wrap16(*p[e][i] + move[e]);
        // Below 32 µs the frame has no rate to turn a move into a speed.
        if (rate > 0) *v[e][i] = Saturate16(*v[e][i] + move[e] * 32768 / rate);
      }
    }
    SetPositionAndVelocity(&ends[0], &speeds[0]);
    load->SetPositionAndVelocity(&ends[1], &speeds[1]);
  }
  // The cable's beads from the load up to the vehicle, one about every 30.
  const int64_t n = length / kBeadSpacing + 1;
  const ShortVector from = load->position;
  for (int64_t i = 0; i <= n; ++i) {
    const ShortVector bead{Wrap16(from.x + along[0] * i / n), Wrap16(from.y + along[1] * i / n),
                           Wrap16(from.z + along[2] * i / n)};
    Particle_SpawnCountdown(taut ? 1 : 0, bead);
  }
}

void PlayerVehicle::UpdateCollect(ControlRecord& record, PlayerController* player) {
  if (!player || collectCooldown != 0) {
    record.flag1 = record.flag2 = 0;
    return;
  }
  const bool carrying = NetSessionActive && carriedItem != NoObjectHandle;
  if (record.flag2 && !record.flag1) {
    if (carrying) {
      carriedItem = NoObjectHandle;
      carryCooldown = kCarryRest;
    } else if (const int32_t held = heldObjects.Compact(); held > 0) {
      heldObjects.Drop(this, held - 1);
      PlayThrice(position, {0x6AAA, 0x5555, 0x4000});
    }
    collectCooldown = kButtonRest;
    record.flag2 = 0;
  }
  if (record.flag1) {
    if (carrying) {
      carryCooldown = 0;
    } else {
      ObjectSearchExcluding search;
      search.origin = this;
      search.requiredFlags = kFlagLiveTarget | kFlagControllable;
      search.excludedFlags = kFlagUnderControl;
      search.squaredRadius = static_cast<uint32_t>(std::min<int64_t>(int64_t(awareness) * awareness, UINT32_MAX));
      CollectScorer scorer(*this);
      search.Run(scorer);
      if (search.best && !CollectObject(search.best))
        if (const char* text = Menu_Text(kHoldFullText)) player->ShowText(text, false);
    }
    collectCooldown = kButtonRest;
    record.flag1 = 0;
  }
}

bool PlayerVehicle::TryCarryItem(DynamicObject* item) {
  if (!item || carryCooldown != 0 || carriedItem != NoObjectHandle) return false;
  carriedItem = item->handle;
  return true;
}

void PlayerVehicle::CheckCarriedItem(uint32_t dt) {
  carryCooldown = static_cast<int32_t>(std::max<int64_t>(int64_t(carryCooldown) - dt, 0));
  if (carriedItem == NoObjectHandle) return;
  DynamicObject* object = GameObject_FromHandle(carriedItem);
  const CaptureItem* item = object ? object->AsCaptureItem() : nullptr;
  if (!item || (item->carrier != NoObjectHandle && item->carrier != handle)) carriedItem = NoObjectHandle;
}
