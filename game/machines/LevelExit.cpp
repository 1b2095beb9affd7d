/*
 * Moves objects through ring gates and keeps the list of radar markers. A gate's update first
 * tests the candidate that the previous update's search recorded, then searches again, so a
 * crossing is seen as a change of side between two updates. The search also sets the state, rim
 * distance and glow that the hum, the light and the model attributes read afterwards. An object
 * that passes is carried to the linked gate, or, without a link, ends the level or is killed.
 * Deliveries reach the same passing step directly when the gate is a worker gate.
 */
#include "game/machines/LevelExit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/machines/LevelHooks.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"

namespace {

constexpr uint16_t kDirtyGraphic = 0x100;
constexpr uint32_t kSearchFlag = 0x800, kSearchClearFlags = kFlagFixed | kFlagUnderControl;
constexpr int64_t kReachSquared = int64_t(kGateReach) * kGateReach;
// The ring's plane is crossed within this.
constexpr int32_t kPassDepth = 800;
// Only once the level has run this long does an approach say where it goes.
constexpr uint32_t kApproachTextAfter = 2000;  // ms
// Standing this near the start, the gate sets where the player starts,
// this far behind it.
constexpr int64_t kStartReach = 1000;
constexpr int32_t kStartBehind = 450;
constexpr int32_t kFlashReach = 3840;
// The two ends of the glow's colour swing. SetGlowColour weights them to a sum of 128 and divides
// by 256, so the light shows them at half strength.
constexpr uint8_t kGlowA[3] = {32, 80, 32}, kGlowB[3] = {32, 32, 96};
// The level flags' completed and otherwise-marked bits, and what
// completing level 4 unlocks.
constexpr uint32_t kLevelCompleted = 0x2, kLevelMarked = 0x8;
constexpr uint32_t kCheatUnlockLevel = 4, kCheatUnlockBit = 0x80;
// Owning this item does not open a counted gate in OnCreated.
constexpr uint16_t kNoShowItem = 72;

int32_t Round(float v) { return static_cast<int32_t>(std::lround(v)); }
// Keeps the low 16 bits, so coordinates wrap round instead of saturating: 40000 becomes -25536.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// Wrapping each axis gives the short way round the world's edge: from -32000 to 32000 is -1536,
// not 64000.
ShortVector Difference(const ShortVector& a, const ShortVector& b) {
  return {Wrap(a.x - b.x), Wrap(a.y - b.y), Wrap(a.z - b.z)};
}
// One axis can reach 2^30 when squared, so the sum of three needs 64 bits.
int64_t Squared(const ShortVector& d) { return int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z; }
int64_t PlaneSquared(const ShortVector& l) { return int64_t(l.x) * l.x + int64_t(l.y) * l.y; }

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }
ObjectPlayer* PlayerOf(const DynamicObject& o) {
  return Player_Hooks.findByObject ? Player_Hooks.findByObject(o.handle) : nullptr;
}

// The next node is read after the visit, so a visitor must not unlink the object it is given.
template <class Visit>
void ForEachPhysicalObject(Visit&& visit) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n))
    if (auto* o = static_cast<DynamicObject*>(n->owner)) visit(*o);
}

// Takes a world vector into the first matrix's axes, then reads those same components as the
// second matrix's axes and returns to world space. Pass uses it to keep a vector's relation to the
// gate while changing gates.
FloatVector Turn(const Matrix& into, const Matrix& outOf, const FloatVector& v) {
  FloatVector local, world;
  into.MulVector(local, v);
  outOf.TransposeMulVector(world, local);
  return world;
}

}  // namespace

LevelExitPoint::~LevelExitPoint() = default;

bool LevelExitPoint::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21:
      linkedLevelIndex = value.U16();
      return true;
    case 22:
      nextLevel = value.U8();
      return true;
    case 23:
      entryPoint = value.U8();
      return true;
    case 24:
      remaining = value.U8();
      return true;
    case 25:
      startKind = value.U8();
      return true;
    case 26:
      completionMark = value.U8();
      return true;
    case 27:
      workerGate = value.U8() != 0;
      return true;
    case 28:
      showRemaining = value.U8() != 0;
      return true;
    case 29:
      clearSide18 = value.U8() != 0;
      return true;
    case 30:
      needItem = value.U8() != 0;
      return true;
    case 31:
      sideLocked = value.U8() != 0;
      return true;
    case 32:
      requiredItem = value.U16();
      return true;
    default:
      return false;
  }
}

// The reader runs forward through one record, so the base class must take its part first and the
// two bytes must be skipped before the level is read.
void LevelExitPoint::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Dispenser::LoadTemplate(params, data);
  data.Skip(2);
  nextLevel = data.U32();
  entryPoint = data.U32();
}

IntVector& LevelExitPoint::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                    const uint16_t* operands) {
  if (kind != 8) return GraphicObject::GetPoint(out, context, kind, operands);
  ringPoint = ModelContext_Point(context, operands ? operands[0] : 0);
  out = {ringPoint.x, ringPoint.y, ringPoint.z};
  return out;
}

// A gate whose count is not zero reports 0 on every channel. Channel 1 grows as something nears
// the rim: at 300 of 1200 it is 900 * 65535 / 1200 = 49151. The value is unsigned, carried in a
// signed return, so full scale reads as -1.
int16_t LevelExitPoint::GetAttribute(uint32_t channel) {
  if (remaining != 0) return 0;
  if (channel == 2) return 1;
  if (channel == 1 && state == 1)
    return static_cast<int16_t>(static_cast<uint16_t>(((kGateReach - int32_t(rimDistance)) * 65535) / kGateReach));
  return 0;
}

ShortVector LevelExitPoint::RingCentre() const {
  ShortVector up;
  TransposeMulShortVector(up, {0, static_cast<int16_t>(RingRadius()), 0});
  return {Wrap(position.x + up.x), Wrap(position.y + up.y), Wrap(position.z + up.z)};
}

// The vector runs from the object to the centre, so a positive z means the object is on the gate's
// negative Z side. Search and Passes both depend on this sign.
ShortVector LevelExitPoint::LocalOffset(const DynamicObject& object, int64_t& squaredDistance) const {
  const ShortVector d = Difference(RingCentre(), object.position);
  squaredDistance = Squared(d);
  ShortVector l;
  MulShortVector(l, d);
  return l;
}

void LevelExitPoint::OnCreated() {
  Dispenser::OnCreated();
  // A player who already owns the gate's item finds the gate open, and the count is no longer
  // shown.
  if (showRemaining && itemId != 0 && itemId != kNoShowItem)
    if (ObjectPlayer* p = LocalPlayer(); p && p->HasItem(itemId)) showRemaining = 0, remaining = 0;
  // Must be saved before the start check below can change the side: OnActivate and Absorb compare
  // against the side the gate was given.
  initialSide = side;
  ShortVector start;
  Level_Hooks.startPosition(start);
  if (Squared(Difference(position, start)) > kStartReach * kStartReach) return;
  ShortVector z;
  // The unit axis is 16384, hence the shift by 14 below: an axis lying wholly along x moves the
  // start by 450 * 16384 >> 14 = 450. The height stays the gate's own.
  TransposeMulShortVector(z, {0, 0, 16384});
  const ShortVector behind{Wrap(position.x - ((kStartBehind * z.x) >> 14)), position.y,
                           Wrap(position.z - ((kStartBehind * z.z) >> 14))};
  Level_Hooks.storeStart(behind, startKind);
  side = 2;
  dirtyMask |= kDirtyFlags;
}

void LevelExitPoint::OnActivate() {
  DynamicObject::OnActivate();
  if (World_Services.isDestroyed(registryIndex)) {
    // A mark in the registry means the gate had changed hands across the side-18 divide, as Absorb
    // records it: a gate that began on 18 returns on 2, any other on 18.
    side = initialSide == 2 ? 18 : 2;
    dirtyMask |= kDirtyFlags;
  }
  if (linkedLevelIndex) linkedGate = Level_FindHandle(static_cast<int32_t>(linkedLevelIndex));
}

// The object must lie within r times the square root of 2 of the centre, then inside the circle
// and at or past the plane. With r = 200 that is 282 from the centre and 200 within the plane. A
// worker at a worker gate needs just the first test, as it need not cross.
bool LevelExitPoint::Passes(DynamicObject& o) const {
  int64_t d2 = 0;
  const ShortVector l = LocalOffset(o, d2);
  const int64_t r = RingRadius();
  if (d2 >= 2 * r * r) return false;
  if (workerGate && o.AsWorkerCreature()) return true;
  return PlaneSquared(l) < r * r && l.z <= 0;
}

bool LevelExitPoint::Side18Remains() {
  bool found = false;
  ForEachPhysicalObject([&](DynamicObject& o) {
    if (o.side == 18 && o.lifeState >= 3 && o.templateId != 15 && !(o.flags & kFlagWrecked)) found = true;
  });
  return found;
}

// Asks whether the object that was before the ring at the last update has now crossed it, then
// applies the gate's conditions before letting it pass.
void LevelExitPoint::TestCandidate() {
  DynamicObject* o = GameObject_FromHandle(candidate);
  // Cleared before any refusal. At an ordinary gate a refused object is already past the plane, so
  // Search does not pick it again until it returns to the near side, and the refusal is not
  // repeated on each update.
  candidate = NoObjectHandle;
  if (!o || !Passes(*o)) return;
  if (clearSide18) {
    if (Side18Remains()) {
      SignalObject(o, 0, 4, kGateSide18Text);
      return;
    }
    Level_Hooks.markSide18Cleared();
  }
  ObjectPlayer* local = LocalPlayer();
  // The local player's items decide, whatever object is passing. With no local player the
  // condition does not hold anything back.
  if (requiredItem && needItem && local && !local->HasItem(requiredItem)) {
    const ItemInfo* info = Item_GetInfo(requiredItem);
    char line[kItemMessageBytes];
    std::snprintf(line, sizeof line, "%s: %s", LevelText(kGateNeedItemText), LevelText(info ? info->textId : -1));
    Level_Hooks.showText(local, line);
    return;
  }
  Pass(o);
}

// Finds two things in one walk: the nearest object, which drives the glow, hum and approach text,
// and the one closest to crossing, which becomes the candidate for the next update.
void LevelExitPoint::Search() {
  const int64_t r = RingRadius();
  DynamicObject* nearest = nullptr;
  int64_t nearestSquared = kReachSquared;
  DynamicObject* chosen = nullptr;
  int32_t chosenDepth = kPassDepth;
  ForEachPhysicalObject([&](DynamicObject& o) {
    if (&o == this || !(o.flags & kSearchFlag) || (o.flags & kSearchClearFlags) || o.lifeState < 3) return;
    // A gate held by side 18 reacts to its own side alone; a gate of another side reacts to all
    // sides.
    if (side == 18 && o.side != 18) return;
    const bool worker = o.AsWorkerCreature() != nullptr;
    if (workerGate && !worker) return;
    int64_t d2 = 0;
    const ShortVector l = LocalOffset(o, d2);
    if (d2 >= kReachSquared) return;
    if (d2 < nearestSquared || !nearest) nearest = &o, nearestSquared = d2;
    if (d2 >= 2 * r * r) return;
    if (workerGate && worker) {
      const int32_t depth = std::abs(int32_t(l.z));
      // Workers count from either side of the plane and may stand slightly outside the circle: 9/8
      // of the squared radius is about 1.06 r, or 212 for r = 200.
      if (depth < chosenDepth && PlaneSquared(l) * 8 < 9 * r * r) chosen = &o, chosenDepth = depth;
    } else if (l.z > 0 && l.z < chosenDepth && PlaneSquared(l) < r * r) {
      chosen = &o, chosenDepth = l.z;
    }
  });
  if (chosen) candidate = chosen->handle;
  if (!nearest) {
    state = 0;
    return;
  }
  // Distance is measured from the rim, not the centre: 500 from the centre with r = 200 gives 300.
  // Inside the sphere of radius r it stays 0 instead of going negative.
  rimDistance = static_cast<uint16_t>(std::max<int64_t>(FixMath_Sqrt64(static_cast<uint64_t>(nearestSquared)) - r, 0));
  // The text belongs to the change from idle to active. If something else woke the gate first, a
  // player arriving later gets no text until the gate has been idle again.
  if (!NetSessionActive && Level_Hooks.milliseconds() > kApproachTextAfter && state == 0)
    if (ObjectPlayer* p = PlayerOf(*nearest)) {
      char line[kItemMessageBytes];
      if (nextLevel != 0)
        Overlay_FormatOne(line, sizeof line, LevelText(kGateApproachText),
                          LevelText(static_cast<int32_t>(kLevelNameTexts + nextLevel)));
      else
        std::snprintf(line, sizeof line, "%s", LevelText(kGateApproachNoLevelText));
      Level_Hooks.showText(p, line);
    }
  state = 1;
  const int64_t rim = rimDistance;
  // Falls off with the square of the rim distance: 1440000 >> 13 = 175 at the rim, 1080000 >> 13 =
  // 131 at 600 away.
  glowLevel = static_cast<uint32_t>(std::max<int64_t>(kReachSquared - rim * rim, 0) >> 13);
  SetGlowColour();
}

// Swings between the two colours and back over 64 ticks. At phase 0 the result is half of the
// first colour, (16, 40, 16); at phase 128 it is half of the second, (16, 16, 48). Both branches
// meet there, so the colour does not jump.
void LevelExitPoint::SetGlowColour() {
  const int32_t p = static_cast<int32_t>((4 * GameClock.ticks) & 255);
  for (int i = 0; i < 3; ++i) {
    if (p > 127) {
      const int32_t q = p - 128;
      glowColour[i] = static_cast<uint8_t>((kGlowA[i] * q + kGlowB[i] * (128 - q)) >> 8);
    } else {
      glowColour[i] = static_cast<uint8_t>((kGlowB[i] * p + kGlowA[i] * (128 - p)) >> 8);
    }
  }
}

void LevelExitPoint::StopSound() {
  if (!sound) return;
  World_StopSound(sound);
  sound = nullptr;
}

void LevelExitPoint::UpdateSound() {
  if (state != 1) {
    StopSound();
    return;
  }
  // The fade length is longer than the gate's reach, so the hum starts audibly: 65536 at the rim,
  // 13107 at 1200 away.
  const uint32_t volume = static_cast<uint32_t>(((1500 - int32_t(rimDistance)) << 16) / 1500);
  if (!sound) {
    // A failed start is released and not reported; while the handle stays null, the next update
    // tries again.
    if (Status s = World_StartSound(&sound, kGateHumSound, position, volume, 0x10000, 1)) Status_Release(s);
    return;
  }
  World_MoveSound(sound, &position, volume, 0x10000);
}

void LevelExitPoint::Update(uint32_t) {
  if (showRemaining && remaining >= 0) Level_Hooks.showObjective(remaining, kGateCountCaption);
  // Reset before the search, which leaves both alone when nothing is in reach. Without this the
  // last glow and distance would linger.
  glowLevel = 0;
  rimDistance = kGateReach;
  // A count still to go closes the gate and drops the candidate, so an object waiting at the ring
  // cannot pass on an old sighting once the count runs out.
  if (remaining > 0) {
    state = 0;
    candidate = NoObjectHandle;
  } else {
    TestCandidate();
    Search();
  }
  UpdateSound();
}

void LevelExitPoint::DrawPass() {
  glowLevel = std::min<uint32_t>(glowLevel, 256);
  if (glowLevel == 0 || workerGate) return;
  const uint32_t colour = glowColour[0] | uint32_t(glowColour[1]) << 8 | uint32_t(glowColour[2]) << 16;
  DynamicLight_Add(position.x, position.z, static_cast<int32_t>(8 * glowLevel), colour);
}

// Signals 20 and 21 raise and lower the count that keeps the gate closed. Signal 13 is swallowed
// here so that the dispenser does not act on it.
int32_t LevelExitPoint::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  switch (code) {
    case 13:
      return 0;
    case 20:
      remaining = Wrap(remaining + static_cast<int32_t>(value));
      return 0;
    case 21:
      remaining = Wrap(remaining - static_cast<int32_t>(value));
      if (remaining <= 0)
        if (ObjectPlayer* p = LocalPlayer()) p->ShowHintOnce(9, true);
      return 0;
    default:
      return Dispenser::HandleSignal(sender, squaredDistance, code, value);
  }
}

void LevelExitPoint::Die(ObjectHandle) {
  SetInUpdateList(false);
  // The hum must be stopped here, because a gate out of the update list no longer reaches
  // UpdateSound.
  StopSound();
  state = 0;
  graphicId = kGateWreckGraphic;
  dirtyMask |= kDirtyGraphic;
  ResolveGraphic();
  if (!Resource_Entry(ResourceTable::Shape, kGateWreckGraphic)) Kill();
}

// A worker gate takes any delivery. Other gates have room just for an object of another side,
// which is what lets Absorb change their side.
int32_t LevelExitPoint::RoomFor(const DynamicObject* other) const {
  if (workerGate) return 1;
  if (!other) return 0;
  return other->side != side ? 1 : 0;
}

bool LevelExitPoint::Absorb(DynamicObject* object) {
  if (!object) return false;
  if (!sideLocked && object->side != side) {
    side = object->side;
    dirtyMask |= kDirtyFlags;
    // The registry mark stands for being across the side-18 divide from the initial side. A gate
    // given as 18 and taken by side 2 is marked; taken back by 18, it is unmarked. OnActivate
    // reads the mark back.
    if ((side == 18) != (initialSide == 18))
      World_Services.markDestroyed(registryIndex, false);
    else
      Level_Hooks.clearDestroyed(registryIndex);
  }
  if (workerGate) Pass(object);
  return false;
}

// Gives the gate's item first, whichever way the object then goes. After that come the drop of
// carried objects, the link, and last the level's exit.
bool LevelExitPoint::Pass(DynamicObject* o) {
  if (!o || (o->flags & kFlagGhost)) return false;
  ObjectPlayer* player = PlayerOf(*o);
  if (player && itemId != 0) player->GiveItem(itemId, 0);
  if (o->AsPlayerVehicle())
    if (HeldObjectSet* held = o->GetHeldObjects())
      for (int32_t i = 0; i < held->capacity; ++i)
        if (DynamicObject* m = held->GetMember(i); m && m->templateId == kGateDroppedTemplate) held->DropFrom(o, i);

  if (linkedLevelIndex) {
    DynamicObject* g = nullptr;
    // In a network session the link may still be unresolved at this point, so it is looked up by
    // level index and the handle is kept for later passes.
    if (NetSessionActive && linkedGate == NoObjectHandle) {
      g = Level_FindObject(static_cast<int32_t>(linkedLevelIndex));
      if (g) linkedGate = g->handle;
    } else {
      g = GameObject_FromHandle(linkedGate);
    }
    if (!g) {
      // A link to no gate is dropped: from now on this is an exit.
      linkedLevelIndex = 0;
      linkedGate = NoObjectHandle;
      return false;
    }
    Matrix turned;
    // One turned copy of this gate's frame serves the position, velocity, spin and axes. They must
    // share it, or the object would leave facing one way and moving another.
    turned.Copy(matrix);
    turned.RotateY(32768);
    // Measured from the gate's position, not the ring centre, and added to the other gate's
    // position unscaled, so the object keeps its height above the gate's origin even if the rings
    // differ in size.
    const ShortVector d = Difference(o->position, position);
    FloatVector local;
    turned.MulVector(local, {float(d.x), float(d.y), float(d.z)});
    local.z += 10;
    FloatVector out;
    g->matrix.TransposeMulVector(out, local);
    o->position = {Wrap(g->position.x + Round(out.x)), Wrap(g->position.y + Round(out.y)),
                   Wrap(g->position.z + Round(out.z))};
    const FloatVector v = Turn(turned, g->matrix, {float(o->velocity.x), float(o->velocity.y), float(o->velocity.z)});
    o->velocity = {Wrap(Round(v.x)), Wrap(Round(v.y)), Wrap(Round(v.z))};
    const FloatVector s = Turn(turned, g->matrix, {float(o->spin.x), float(o->spin.y), float(o->spin.z)});
    o->spin = {Round(s.x), Round(s.y), Round(s.z)};
    // Each of the object's axes turns as its velocity does.
    for (FloatVector& row : o->matrix.row) row = Turn(turned, g->matrix, row);
    if (player) {
      World_Services.flashNear(&position, kFlashReach, 0);
      Level_Hooks.snapCamera();
      g->side = 2;
      g->dirtyMask |= kDirtyFlags;
    }
    // Creation listeners hear of the carried object as though it had just been created, because it
    // has appeared in a new place.
    ObjectList_WalkSafely(CreationListeners, [o](void* owner) {
      static_cast<CreationListener*>(static_cast<ListenerLink*>(owner)->listener)->OnObjectCreated(o);
    });
    return true;
  }

  if (player && o->AsPlayerVehicle()) {
    uint32_t* flagsWord = Level_Hooks.levelFlags();
    // A mark of 0 leaves the flags alone, and a level already completed is not marked again. Mark
    // 1 sets completed, other values set the second bit.
    if (completionMark && flagsWord && !(*flagsWord & kLevelCompleted)) {
      if (completionMark == 1) {
        // Lacking the item withholds the completed bit and the unlock, but the level is still left
        // below.
        if (!requiredItem || player->HasItem(requiredItem)) {
          *flagsWord |= kLevelCompleted;
          if (Level_Hooks.loadedLevel() == kCheatUnlockLevel) Settings_Word(kSettingCheats) |= kCheatUnlockBit;
        }
      } else {
        *flagsWord |= kLevelMarked;
      }
    }
    World_Services.completeLevel(nextLevel, static_cast<int32_t>(entryPoint), o);
  } else {
    // At a gate without a link, anything but a player's vehicle is removed on passing.
    o->Kill();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Radar markers

constinit ObjectList RadarMarkerList;
DEFINE_MODULE(MarkerModule, {Module_NoInit, Noop})

RadarMarker::RadarMarker() {
  // The owner must be set before the node is listed, since RadarMarker_Next turns it back into the
  // marker.
  node.owner = this;
  RadarMarkerList.Prepend(&node);
}

// Unlinking keeps the global list from pointing at a destroyed marker.
RadarMarker::~RadarMarker() { node.Unlink(); }

bool RadarMarker::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 0:
    case 1:
      return GameObject::SetProperty(key, value);
    case 2:
      id = value.U16();
      RadarMarkerList.Append(&node);
      return true;
    case 3:
      red = value.U8();
      return true;
    case 4:
      green = value.U8();
      return true;
    case 5:
      blue = value.U8();
      return true;
    case 6:
      radius = value.U16();
      return true;
    default:
      return false;
  }
}

RadarMarker* RadarMarker_Next(const RadarMarker* marker) {
  ObjectListNode* n = marker ? ObjectList_Next(&marker->node) : RadarMarkerList.First();
  return n ? static_cast<RadarMarker*>(n->owner) : nullptr;
}
