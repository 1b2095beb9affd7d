/*
 * Runs two devices that search around themselves for worker creatures, each with a scorer that
 * decides which object wins. The scanner's Update calls Scan, which puts the winner in a
 * one-object slot; charge, carrying and dropping then follow from whether that slot is full. Its
 * wanted flag mirrors a mark placed on the captive's side, so each path that lets the captive go
 * has to withdraw the mark as well. The catcher keeps nothing: once charged, it moves a worker to
 * a pen in a single step and starts charging again.
 */
#include "game/creatures/Catchers.h"

#include <algorithm>

#include "game/creatures/WorkerCreature.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/Side.h"
#include "kit/core/FixMath.h"

namespace {

constexpr int32_t kHostileSide = 18;
constexpr int32_t kCaughtSide = 2;
constexpr uint32_t kWantedItem = 21;
constexpr uint32_t kCaughtItems[] = {109, 110};
constexpr int32_t kScannerHint = 16;
constexpr intptr_t kWantedText = 318;
constexpr int32_t kDropRest = 5000000;
constexpr int32_t kFullCharge = 24576;
// The catcher searches this wide because pens may lie beyond its radius; CatchScorer applies the
// radius to workers alone. The square still fits in 32 bits.
constexpr uint32_t kWholeMap = 32767u * 32767u;
constexpr int32_t kCatchPuff = 2;
// Physical, controllable and not under control: what both devices look at.
constexpr uint32_t kSearchFlags = kFlagLiveTarget | kFlagControllable;

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

// The complement makes a smaller distance a larger score: 0 gives 4294967295 and 100 gives
// 4294967195. The floor of 1 keeps the farthest one from scoring 0, which rejects.
uint32_t Nearer(uint32_t squaredDistance) { return std::max<uint32_t>(~squaredDistance, 1); }

// Does nothing when the side does not exist.
void Want(uint32_t side, ObjectHandle handle, bool set) {
  if (Side* s = Side_Get(static_cast<int32_t>(side))) s->SetWanted(handle, set);
}

// Live hostile workers, the nearer the better.
class HostileWorkerScorer final : public ObjectScorer {
 public:
  uint32_t Score(DynamicObject* o, uint32_t squaredDistance) override {
    return o->AsWorkerCreature() && o->side == kHostileSide ? Nearer(squaredDistance) : 0;
  }
};

// Notes the nearest pen; scores friendly workers of the catcher's field.
class CatchScorer final : public ObjectScorer {
 public:
  explicit CatchScorer(CreatureCatcher& catcher) : catcher(catcher) {}
  uint32_t Score(DynamicObject* o, uint32_t squaredDistance) override {
    if (o->templateId == kCatcherPenTemplate) {
      // A penDistance of 0 means that no pen has been seen yet. That is why a pen at distance 0 is
      // stored as 1; otherwise any later pen would replace it.
      if (catcher.penDistance == 0 || squaredDistance < catcher.penDistance) {
        catcher.penHandle = o->handle;
        catcher.penDistance = std::max<uint32_t>(squaredDistance, 1);
        catcher.flags |= kFlagWorkPlace;
      }
      // A pen is noted on the catcher but scores 0, so the search cannot return it as the worker.
      return 0;
    }
    if (!o->AsWorkerCreature() || squaredDistance >= catcher.radiusSquared) return 0;
    if (o->controlKey != catcher.controlKey || o->side == kHostileSide) return 0;
    return Nearer(squaredDistance);
  }
  CreatureCatcher& catcher;
};

}  // namespace

// ---------------------------------------------------------------------------
// Capture scanner

CaptureScanner::CaptureScanner() = default;

bool CaptureScanner::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  radius = value.U16();
  return true;
}

int16_t CaptureScanner::GetAttribute(uint32_t channel) {
  if (channel == 1) return static_cast<int16_t>(charge);
  if (channel == 2) return active;
  return 0;
}

// Withdraws the mark from the scanner and, if given, from whoever carried it, since TakeControl
// may have put it on the taker.
void CaptureScanner::StopWanting(ObjectHandle also) {
  Want(capturedSide, handle, false);
  if (also != NoObjectHandle) Want(capturedSide, also, false);
}

void CaptureScanner::Scan() {
  ObjectSearchExcluding search;
  search.origin = this;
  search.requiredFlags = kSearchFlags;
  search.excludedFlags = kFlagUnderControl;
  search.squaredRadius = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(radius) * radius, UINT32_MAX));
  HostileWorkerScorer scorer;
  search.Run(scorer);
  DynamicObject* worker = search.best;
  // The slot may refuse the worker, and then nothing about it is recorded.
  if (!worker || !slot.Take(handle, worker)) return;
  // Side and item are copied because they are still needed after the worker has left the slot.
  capturedSide = static_cast<uint32_t>(worker->side);
  capturedItem = worker->itemId;
  // A worker that knows this item makes its own side hunt the scanner.
  if (WorkerCreature* w = worker->AsWorkerCreature(); w && w->known.Contains(kWantedItem)) {
    wanted = 1;
    Want(capturedSide, handle, true);
  }
}

void CaptureScanner::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  // The scanner starts inactive and switches on when this runs out, 1 s after creation by default
  // or 5 s after a drop.
  if (reactivateTimer > 0) {
    reactivateTimer = static_cast<int32_t>(std::max<int64_t>(int64_t(reactivateTimer) - dt, 0));
    if (reactivateTimer == 0) active = 1;
  }
  // At one unit per 8 microseconds the charge fills from 0 to 65535 in about 0.52 s while the slot
  // is full, and drains at the same rate when it is free.
  const uint32_t step = dt >> 3;
  if (slot.CountFree() == 0) {
    charge = static_cast<uint16_t>(std::min<uint32_t>(charge + step, 0xFFFF));
  } else {
    // The captive has gone, so its side must stop wanting the scanner before another worker can be
    // taken.
    if (wanted) {
      wanted = 0;
      Want(capturedSide, handle, false);
    }
    if (active) {
      scanTimer = static_cast<int32_t>(std::max<int64_t>(int64_t(scanTimer) - dt, INT32_MIN));
      if (scanTimer < 1) {
        // The next scan comes after 1 to 1.52 s, a random delay that keeps several scanners from
        // searching in step.
        scanTimer = FixMath_Random() * 8 + 1000000;
        Scan();
      }
    }
    charge = static_cast<uint16_t>(charge > step ? charge - step : 0);
  }
  slot.Update(dt, this);
}

void CaptureScanner::Draw(RenderView& view) {
  DynamicObject::Draw(view);
  slot.DrawMembers(view);
}

bool CaptureScanner::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  // The base decides first; when it refuses, no side, item or mark changes.
  if (!DynamicObject::TakeControl(take, by, saved)) return false;
  if (take) {
    if (const DynamicObject* taker = GameObject_FromHandle(by)) side = taker->side;
    if (ObjectPlayer* p = LocalPlayer()) p->ShowHintOnce(kScannerHint, false);
  }
  // Without a mark the taker's player simply gets the item. With one, taking it puts the mark on
  // the taker too, and letting go marks the scanner again.
  if (!wanted) {
    ObjectPlayer* p = take && Player_Hooks.findByObject ? Player_Hooks.findByObject(by) : nullptr;
    if (p && capturedItem) p->GiveItem(capturedItem, 0);
  } else if (take) {
    Want(capturedSide, by, true);
    if (DynamicObject* taker = GameObject_FromHandle(by)) SignalObject(taker, 0, 4, kWantedText);
  } else {
    Want(capturedSide, handle, true);
  }
  return true;
}

// Runs the slot but neither scans nor charges while carried.
bool CaptureScanner::UpdateCarried(DynamicObject* carrier, uint32_t dt) {
  slot.Update(dt, this);
  // As many free places as the capacity means that the slot is empty.
  if (wanted && slot.CountFree() == slot.capacity) {
    wanted = 0;
    StopWanting(carrier ? carrier->handle : NoObjectHandle);
  }
  return true;
}

int32_t CaptureScanner::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code != 1) return 0;
  slot.Drop(this, 0);
  // The worker's side hunts the scanner no longer once it let the worker go.
  if (wanted) StopWanting(controller);
  // Inactive for the rest time, so that it does not seize the same worker again at once.
  active = 0;
  capturedItem = 0;
  wanted = 0;
  reactivateTimer = kDropRest;
  return 0;
}

// ---------------------------------------------------------------------------
// Creature catcher

bool CreatureCatcher::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  // The square is stored because the scorer compares squared distances. A 16-bit radius squares to
  // at most 4294836225, which fits.
  const uint32_t r = value.U16();
  radiusSquared = r * r;
  return true;
}

int16_t CreatureCatcher::GetAttribute(uint32_t channel) { return channel == 1 ? static_cast<int16_t>(charge) : 0; }

void CreatureCatcher::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  // A step of 16000 microseconds counts as 15 ms and adds 15 * 24576 / 5000 = 73.
  const int32_t step = static_cast<int32_t>(int64_t(dt >> 10) * kFullCharge / 5000);
  if (charge < kFullCharge - step) {
    charge = static_cast<uint16_t>(charge + step);
    return;
  }
  // The charge stays full, and the search repeats on each update, until both a worker and a pen
  // are found.
  charge = kFullCharge;
  // Must be reset before the search, because the scorer compares each pen with the values left
  // here.
  penDistance = 0;
  penHandle = NoObjectHandle;
  ObjectSearchExcluding search;
  search.origin = this;
  search.requiredFlags = kSearchFlags;
  search.excludedFlags = kFlagUnderControl;
  search.squaredRadius = kWholeMap;
  CatchScorer scorer(*this);
  search.Run(scorer);
  WorkerCreature* worker = search.best ? search.best->AsWorkerCreature() : nullptr;
  if (!worker) return;
  DynamicObject* pen = GameObject_FromHandle(penHandle);
  if (!pen) {
    flags &= ~kFlagWorkPlace;
    return;
  }
  // Spent only now that the catch is certain.
  charge = 0;
  // Makes the worker's next SelectBehaviour end what it was doing and evaluate all its triggers,
  // since its side and place have changed.
  worker->aiFlags = static_cast<uint16_t>(worker->aiFlags | Creature::kFinished | Creature::kAllTriggers);
  worker->ChangeSide(kCaughtSide);
  // One puff where the worker vanishes and, after the move, one where it appears.
  Particle_SpawnPlain(kCatchPuff, worker->position);
  worker->position = pen->position;
  Particle_SpawnPlain(kCatchPuff, worker->position);
  for (uint32_t item : kCaughtItems) worker->known.Add(item);
}

bool CreatureCatcher::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  if (!DynamicObject::TakeControl(take, by, saved)) return false;
  if (take) charge = 0;
  return true;
}

void Catchers_RegisterTypes() {
  // The table is indexed by type less one. The plus turns the lambda into the plain function
  // pointer stored there.
  ObjectTypeTable[kCaptureScannerType - 1] = +[]() -> GameObject* { return new CaptureScanner; };
  ObjectTypeTable[kCreatureCatcherType - 1] = +[]() -> GameObject* { return new CreatureCatcher; };
}
