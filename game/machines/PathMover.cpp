/*
 * Plays a staged closing sequence as a chain of timed states, moving two script actors, a and b,
 * along path nodes while the camera follows or looks at them. Update spends the elapsed time on
 * the current state through Tick and, when its time runs out, calls Exit, advances the state and
 * calls Entry. Several states hold until SharedStageValue changes, a handshake in which this code
 * writes 2 and 4 and waits for 1, 3 and 5. The later states remove chosen objects, run an escort
 * along a route and then complete the level.
 */
#include "game/machines/PathMover.h"

#include <algorithm>
#include <iterator>

#include "game/machines/ScriptedSequence.h"
#include "game/machines/TrailStrike.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

namespace {

constexpr int32_t kStateMs = 1000;
constexpr uint32_t kEscortFlag = 0x800;
// Walks along a route are bounded by the most nodes a level can hold.
constexpr int kLongestRoute = 65536;

// r in 0..65535 scaled into [low, low + span).
int16_t Spread(int32_t low, int32_t span) { return int16_t(low + ((int64_t(FixMath_Random()) * span) >> 16)); }

}  // namespace

PathMover::PathMover() { CreationListener_Register(listenerLinks, &listener); }

// The actors belong to this object but are held as handles, so one that no longer resolves gives
// null and its delete does nothing.
PathMover::~PathMover() {
  LinkList_Clear(listenerLinks);
  delete ActorA();
  delete ActorB();
}

ScriptActor* PathMover::ActorA() const { return ScriptActor_FromHandle(actorA); }
ScriptActor* PathMover::ActorB() const { return ScriptActor_FromHandle(actorB); }

bool PathMover::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  // Read into a local first, so a record that fails to read leaves the stored one and hasRecord
  // untouched.
  uint32_t read[3];
  if (!Scene_ReadRecord(value, 12, [&read](ByteReader& in, const ByteReader&) {
        for (uint32_t& id : read) id = in.U32();
      }))
    return false;
  std::copy(std::begin(read), std::end(read), record);
  hasRecord = true;
  return true;
}

// From state 5 on, a notice about b itself ends the escort: with b marked arrived, TickEscort
// stops renewing the state's time.
void PathMover::OnObjectCreated(DynamicObject* object) {
  ScriptActor* b = ActorB();
  if (!b || state < 5 || object->handle != b->handle) return;
  b->arrived = 1;
  if (ScriptActor* a = ActorA()) {
    a->arrived = 1;
    a->SetAimTarget(nullptr);
  }
}

void PathMover::Update(uint32_t dt) {
  if (gone) return;
  // Dividing by 1024 stands in for microseconds to milliseconds: 16384 becomes 16.
  int32_t ms = int32_t(dt >> 10);
  // One long step can cross several states. The loop ends because Entry sets at least 1000 ms and
  // each crossing uses that up. A Tick that sets stateMs to 0 leaves it at minus ms after the
  // subtraction below, so the next update advances without ticking the old state again.
  while (stateMs <= ms) {
    if (stateMs > 0) {
      ms -= stateMs;
      Tick(stateMs);
      if (gone) return;
    }
    Exit();
    if (gone) return;
    state += 1;
    Entry();
  }
  if (ms > 0 && stateMs > 0) {
    Tick(ms);
    if (gone) return;
    stateMs -= ms;
  }
  // b moves before a, so a, which aims at b, is updated against b's new position.
  if (ScriptActor* b = ActorB()) b->Update(dt);
  if (ScriptActor* a = ActorA()) a->Update(dt);
}

void PathMover::Entry() {
  stateMs = kStateMs;
  ScriptActor* a = ActorA();
  ScriptActor* b = ActorB();
  switch (state) {
    case 3:
      subMs = 500;
      break;
    case 4:
      if (a) Scene_Follow(new ObjectAiTarget(a->handle));
      if (b) Scene_LookAt(new ObjectAiTarget(b->handle));
      Scene_Switches(1, -1);
      Scene_Preset(1);
      SharedStageValue = 4;
      break;
    case 5:
      StartEscort();
      break;
    case 6:
      stateMs = 1750;
      break;
    default:
      break;
  }
}

void PathMover::Exit() {
  if (state == 1) SetUp();
}

void PathMover::SetUp() {
  PathNode* n0 = PathNode_FindById(int32_t(record[0]));
  PathNode* n2 = PathNode_FindById(int32_t(record[2]));
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  ScriptActor* a = ScriptActor_Create();
  ScriptActor* b = ScriptActor_Create();
  actorA = a ? a->handle : NoObjectHandle;
  actorB = b ? b->handle : NoObjectHandle;
  // Anything missing cancels the whole sequence. Both actors are deleted and their handles
  // cleared, so the destructor finds nothing to delete, and gone makes Update return early.
  if (!n0 || !n2 || !player || !Scene_HasCamera() || !a || !b) {
    delete a;
    delete b;
    actorA = actorB = NoObjectHandle;
    gone = true;
    Kill();
    return;
  }
  if (Player_TakeControlOf) Player_TakeControlOf(player, handle);
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle) return;
  // The test keeps a vehicle already above its maximum from being lowered by the min. With 300 of
  // 800 points, 1300 is capped to 800.
  if (vehicle->hitPoints < vehicle->maxHitPoints)
    vehicle->hitPoints = uint16_t(std::min<int32_t>(vehicle->hitPoints + 1000, vehicle->maxHitPoints));
  b->SetPosition(vehicle->position);
  b->SetMoveTarget(n2);
  b->speed = 0;
  b->arrived = 0;
  b->slowRadius = 75;
  a->SetPosition(n0->position);
  a->SetMoveTarget(n0);
  a->speed = 20;
  a->slowRadius = 150;
  a->arrived = 0;
  a->SetAimTarget(new ObjectAiTarget(b->handle));
  Scene_Follow(new ObjectAiTarget(a->handle));
  Scene_Switches(1, -1);
  Scene_Preset(0);
}

void PathMover::Tick(int32_t ms) {
  ScriptActor* a = ActorA();
  ScriptActor* b = ActorB();
  switch (state) {
    case 1:
      // Setting the full second again in each tick holds the state until the shared value is 1;
      // state 4 waits for 5 in the same way.
      stateMs = SharedStageValue == 1 ? 0 : kStateMs;
      break;
    case 2:
      stateMs = kStateMs;
      if (a) a->speed = std::min(1000, a->speed + ms / 2);
      if (b) b->speed = std::min(1000, b->speed + ms / 4);
      if (a && a->arrived && SharedStageValue == 1)
        SharedStageValue = 2;
      else if (SharedStageValue == 3)
        stateMs = 0;
      break;
    case 3:
      TickVictims(ms);
      break;
    case 4:
      stateMs = SharedStageValue == 5 ? 0 : kStateMs;
      break;
    case 5:
      TickEscort(ms);
      break;
    case 6:
      // Tick sees stateMs before this step is subtracted, so completion starts once more than 750
      // of the 1750 ms are spent.
      if (stateMs < 1000) {
        World_Services.completeLevel(1, 1, nullptr);
        if (Scene_Hooks.unlock) Scene_Hooks.unlock();
      }
      break;
    default:
      break;
  }
}

void PathMover::Effects(const DynamicObject& around) {
  for (int i = 0; i < 5; ++i) {
    ShortVector at = around.position;
    // A random 0 to 65535 gives an offset from -50 to 49.
    at.x = int16_t(at.x + ((FixMath_Random() * 25) >> 14) - 50);
    at.z = int16_t(at.z + ((FixMath_Random() * 25) >> 14) - 50);
    ShortVector v;
    if (FixMath_Random() & 1) {
      v.x = Spread(-600, 1200);
      v.y = Spread(-600, 1200);
      v.z = Spread(-600, 1200);
    } else {
      v.x = Spread(-500, 1000);
      v.y = Spread(600, 200);
      v.z = Spread(-500, 1000);
      at.x = int16_t(at.x + v.x / 16);
      at.z = int16_t(at.z + v.z / 16);
    }
    at.y = int16_t(at.y + v.y / 16);
    Particle_SpawnExpiring(1, at, v, around.handle, 0);
  }
}

void PathMover::TickVictims(int32_t ms) {
  if (DynamicObject* v = GameObject_FromHandle(victim)) {
    // The effects start the tick after the victim was chosen.
    if (subMs == 0) Effects(*v);
    subMs += ms;
    if (subMs > 500 && v->lifeState == 3) v->Destroy();
    return;
  }
  // Entry starts subMs at 500, so the first search comes after 700 ms, inside the state's 1000.
  // After a victim is gone the count runs on to 1200 before the next search. When none is found,
  // the state simply times out.
  subMs += ms;
  if (subMs < 1200) return;
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  constexpr uint32_t kWanted = kFlagCollidable | kFlagLiveTarget;
  ObjectList_WalkSafely(m->physical, [&](void* owner) {
    // Returning does not stop the walk, so this skips the remaining objects once a victim is
    // chosen. Creatures met before that are killed at once and never become the victim.
    if (victim != NoObjectHandle && GameObject_FromHandle(victim)) return;
    DynamicObject* o = static_cast<GameObject*>(owner)->AsDynamic();
    if (!o || (o->flags & kWanted) != kWanted || o->side != 18 || o->lifeState != 3 || o->levelIndex < 0 ||
        o->handle == handle)
      return;
    MobileObject* mobile = o->AsMobileObject();
    if (!mobile) return;
    if (mobile->AsCreature()) {
      o->Kill();
      return;
    }
    victim = o->handle;
    subMs = 0;
    Scene_Follow(new ObjectAiTarget(o->handle));
    Scene_Switches(0, -1);
    Scene_Preset(0);
    stateMs = 2000;
  });
}

void PathMover::StartEscort() {
  ScriptActor* a = ActorA();
  ScriptActor* b = ActorB();
  if (!a || !b) return;
  PathNode* n1 = PathNode_FindById(int32_t(record[1]));
  b->speed = 50;
  b->SetInDrawList(true);
  b->flags |= kEscortFlag;
  if (!n1) {
    // Nowhere to go: both stand, and the escort ends a state later.
    a->SetMoveTarget(nullptr);
    b->SetMoveTarget(nullptr);
    a->arrived = b->arrived = 1;
    b->SetAimTarget(nullptr);
    return;
  }
  b->SetMoveTarget(n1);
  b->arrived = 0;
  // a heads up to two nodes past b's first target, to stay in front. On a route 1 to 5 starting at
  // 1, b heads for 1 and aims at 5, while a heads for 3.
  PathNode* n = n1;
  for (int i = 0; i < 2; ++i)
    if (PathNode* next = n->GetNext()) n = next;
  a->SetMoveTarget(n);
  a->speed = 0;
  a->slowRadius = 50;
  a->arrived = 0;
  a->SetAimTarget(new ObjectAiTarget(b->handle));
  // The route's end; a closed loop's walk stops back at n, on the node
  // before it.
  PathNode* last = n;
  int steps = 0;
  for (PathNode* p = n->GetNext(); p && p != n && steps < kLongestRoute; p = p->GetNext(), ++steps) last = p;
  b->SetAimTarget(new PointerAiTarget(last));
}

void PathMover::TickEscort(int32_t ms) {
  ScriptActor* a = ActorA();
  ScriptActor* b = ActorB();
  if (!a || !b) return;
  // Renewed while b is under way, so the state lasts 600 ms beyond its arrival.
  if (!b->arrived) stateMs = 600;
  b->speed = std::min(1500, b->speed + ms / 2);
  PathNode* ahead[5] = {};
  int count = 0;
  for (PathNode* q = b->QueryMoveTarget(); q && count < 5; q = q->GetNext()) ahead[count++] = q;
  // Fewer than five nodes means the route's end was reached. With three left, a jumps to the last
  // and the camera looks at the second; with two, at the first.
  if (count == 2 || count == 3) {
    a->SetPosition(ahead[count - 1]->position);
    a->arrived = 1;
    Scene_LookAt(PointerAiTarget::AtNode(ahead[count - 2]));
  }
  // a waits until b passes 600. From 50, gaining half a point per millisecond, that takes about
  // 1.1 seconds.
  if (b->speed <= 600)
    a->speed = 0;
  else
    a->speed = std::min(1600, a->speed + ms / 4);
}
