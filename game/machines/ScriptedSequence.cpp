/*
 * Plays a fixed cutscene as a timed state machine and moves the two actors the camera follows and
 * looks at. Update splits each frame's time over the steps: Work runs the current step for a
 * slice, Leave acts as a step ends, Enter sets the next one's lengths and camera targets. stepMs
 * is the time left in a step, which Work may renew or cut to zero to wait for an event, and
 * timeoutMs limits that waiting. Level objects and actors are kept as handles and looked up at
 * each use, so a member that has gone is skipped. SetProperty must have read the record before
 * OnActivate, which resolves its links.
 */
#include "game/machines/ScriptedSequence.h"

#include <algorithm>
#include <cmath>

#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PathNode.h"
#include "game/objects/CreatureHooks.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

constinit SceneHooks Scene_Hooks{};

bool Scene_HasCamera() { return Scene_Hooks.hasCamera && Scene_Hooks.hasCamera(); }

void Scene_Follow(AiTarget* target) {
  // The follow hook is tested first because asking for the camera may create one. Either way the
  // target is given up here, so a caller must not use it afterwards.
  if (Scene_Hooks.follow && Scene_HasCamera())
    Scene_Hooks.follow(target);
  else
    AiTarget_Delete(target);
}

void Scene_LookAt(AiTarget* target) {
  if (Scene_Hooks.lookAt && Scene_HasCamera())
    Scene_Hooks.lookAt(target);
  else
    AiTarget_Delete(target);
}

void Scene_Switches(int32_t track, int32_t cut) {
  if (Scene_Hooks.switches) Scene_Hooks.switches(track, cut);
}

void Scene_Preset(uint32_t index) {
  if (Scene_Hooks.preset) Scene_Hooks.preset(index);
}

namespace {

constexpr uint32_t kDirtyGraphic = 0x100;

bool Alive(const DynamicObject* o) { return o && o->lifeState == 3; }

// A float unit vector along the difference; (1, 0, 0) for none.
FloatVector Direction(int32_t dx, int32_t dy, int32_t dz) {
  const float x = float(dx), y = float(dy), z = float(dz);
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) return {1.0f, 0.0f, 0.0f};
  return {x / length, y / length, z / length};
}

// Works in 64 bits: two 16-bit coordinates can differ by 65535, whose square, 4294836225, no
// longer fits a signed 32-bit value.
int64_t DistanceSquared(const ShortVector& a, const ShortVector& b) {
  const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y, dz = int64_t(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void Wake(ObjectHandle h) {
  DynamicObject* o = GameObject_FromHandle(h);
  if (MobileObject* m = o ? o->AsMobileObject() : nullptr) m->Wake();
}

// False for a null object, for anything but a creature and while no hook is set, so callers can
// pass a lookup's result unchecked.
bool Engaged(DynamicObject* o) {
  MobileObject* m = o ? o->AsMobileObject() : nullptr;
  Creature* c = m ? m->AsCreature() : nullptr;
  return c && Creature_Hooks.engaged && Creature_Hooks.engaged(c);
}

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

void TakeControls(ObjectHandle h) {
  ObjectPlayer* player = LocalPlayer();
  if (player && Player_TakeControlOf) Player_TakeControlOf(player, h);
}

// The first object of the group that exists.
DynamicObject* FirstOf(const std::vector<ObjectHandle>& group) {
  for (ObjectHandle h : group)
    if (DynamicObject* o = GameObject_FromHandle(h)) return o;
  return nullptr;
}

// A speed already above the limit drops to it at once. A null actor is ignored, so the steps need
// not test for a camera actor that has gone.
void Accelerate(ScriptActor* a, int32_t by, int32_t limit) {
  if (a) a->speed = std::min(a->speed + by, limit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Script actor

ScriptActor::~ScriptActor() {
  AiTarget_Delete(moveTarget);
  AiTarget_Delete(aimTarget);
}

// The dynamic cast gives null both for a handle without an object and for one that names another
// kind of object.
ScriptActor* ScriptActor_FromHandle(ObjectHandle h) { return dynamic_cast<ScriptActor*>(GameObject_FromHandle(h)); }

ScriptActor* ScriptActor_Create() {
  auto* actor = new ScriptActor;
  if (!ObjectFactory_InitObject(actor, kScriptActorTemplate, nullptr, kCreateLocal)) {
    delete actor;
    return nullptr;
  }
  return actor;
}

int16_t ScriptActor::GetAttribute(uint32_t channel) {
  return channel == 2 ? int16_t(-1) : DynamicObject::GetAttribute(channel);
}

void ScriptActor::SetMoveTarget(PathNode* node) {
  AiTarget_Delete(moveTarget);
  moveTarget = node ? PointerAiTarget::AtNode(node) : nullptr;
}

void ScriptActor::SetAimTarget(AiTarget* target) {
  // Handing in the target already held must change nothing; without this test it would be deleted
  // and then kept.
  if (target == aimTarget) return;
  AiTarget_Delete(aimTarget);
  aimTarget = target;
}

PathNode* ScriptActor::QueryMoveTarget() const {
  return moveTarget ? dynamic_cast<PathNode*>(moveTarget->GetCachedObject()) : nullptr;
}

// Travels towards the current node, moving on by at most one node per call. False means there is
// nothing to travel to, too short a time, or the route's last node reached, and Update then marks
// the actor as arrived.
bool ScriptActor::MoveAlong(uint32_t dt) {
  // The lower bound on dt keeps the divisor dt / 1000 further down from being zero.
  if (!moveTarget || dt < 1000) return false;
  PathNode* node = QueryMoveTarget();
  if (!node) return false;
  auto lengthTo = [this](const PathNode* n) {
    return FixMath_Length3D(int32_t(n->position.x) - position.x, int32_t(n->position.y) - position.y,
                            int32_t(n->position.z) - position.z);
  };
  int32_t d = lengthTo(node);
  PathNode* next = node->GetNext();
  // Close enough to this node, or the next lies nearer than this one's span:
  // on to the next. The end of the route keeps its node.
  const bool close = d < std::max(slowRadius, 256);
  const bool past = !close && next && node->nextDistanceSq != 0 &&
                    DistanceSquared(next->position, position) < int64_t(node->nextDistanceSq);
  if (next && (close || past)) {
    // The target is redirected in place instead of being replaced. The cast relies on moveTarget
    // having been made by SetMoveTarget. Travel reads the node's own position, so leaving the
    // target's y alone does not affect the path.
    auto* pointer = static_cast<PointerAiTarget*>(moveTarget);
    pointer->object = next;
    pointer->position.x = next->position.x;
    pointer->position.z = next->position.z;
    node = next;
    next = node->GetNext();
    d = lengthTo(node);
  }
  // Within 3 units the actor snaps onto the node and drops its fractions. Only a node without a
  // successor reports the end of the journey.
  if (d < 3) {
    velocity = {0, 0, 0};
    position = node->position;
    remainder[0] = remainder[1] = remainder[2] = 0;
    return next != nullptr;
  }
  int64_t v = speed;
  if (!next) {
    // Caps the speed so that the last node is not overshot: with d = 10 and dt = 16000 the cap is
    // 10 * 1000 / 16 = 625 units per second, which covers exactly 10 units in that time.
    v = std::min<int64_t>(v, int64_t(d) * 1000 / (dt / 1000));
    // Slows in proportion to the distance left: speed 1500, radius 500 and d = 100 give 300. The
    // floor of 32 keeps the approach from dying out, but never raises v above the caps before it,
    // so an actor with speed 0 stays put.
    if (d < slowRadius) v = std::min<int64_t>(v, std::max<int64_t>(int64_t(speed) * d / slowRadius, 32));
  }
  const FloatVector dir = Direction(int32_t(node->position.x) - position.x, int32_t(node->position.y) - position.y,
                                    int32_t(node->position.z) - position.z);
  // In thousandths of a unit: 1000 units per second over 16000 µs give 16000, that is 16 units.
  const double distance = double(v * int64_t(dt) / 1000);
  const float axes[3] = {dir.x, dir.y, dir.z};
  int16_t* at[3] = {&position.x, &position.y, &position.z};
  for (int i = 0; i < 3; ++i) {
    // Carries the fraction to the next call, since positions are whole units. At 30 units per
    // second and 16000 µs an axis gains 480 a call: 480, 960, then 1440, which moves it one unit
    // and leaves 440. Without the carry it would never move.
    remainder[i] += int32_t(axes[i] * distance);
    *at[i] = int16_t(*at[i] + remainder[i] / 1000);
    remainder[i] %= 1000;
  }
  return true;
}

void ScriptActor::Update(uint32_t dt) {
  // A standing actor stays where it is until its owner sends it on.
  if (arrived != 0 || !MoveAlong(dt)) {
    arrived = 1;
    velocity = {0, 0, 0};
  }
  if (!aimTarget) return;
  aimTarget->Refresh();
  const ShortVector& to = aimTarget->GetPosition();
  const FloatVector forward =
      Direction(int32_t(to.x) - position.x, int32_t(to.y) - position.y, int32_t(to.z) - position.z);
  matrix.SetFromAxes(forward, FloatVector{0.0f, 1.0f, 0.0f}, 0);
}

// ---------------------------------------------------------------------------
// Scripted sequence

ScriptedSequence::~ScriptedSequence() {
  delete CameraActor();
  delete FocusActor();
}

ScriptActor* ScriptedSequence::CameraActor() const { return ScriptActor_FromHandle(cameraActor); }
ScriptActor* ScriptedSequence::FocusActor() const { return ScriptActor_FromHandle(focusActor); }

bool ScriptedSequence::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  // The record's 52 bytes are five words (20) and four groups of a count and a list word (4 * 8 =
  // 32). The groups must be read in the order listed here. A list word is an offset plus one, so 0
  // means no list, which is accepted only with a count of 0.
  if (key != 16) return false;
  Record r;
  const bool read = Scene_ReadRecord(value, 52, [&r](ByteReader& in, const ByteReader& block) {
    r.startNode = in.U32();
    r.focusNode = in.U32();
    r.departNode = in.U32();
    r.finalNode = in.U32();
    r.leaderLink = in.U32();
    for (std::vector<uint32_t>* group : {&r.introLinks, &r.destroyLinks, &r.attackLinks, &r.finalLinks}) {
      const uint32_t count = in.U32();
      const uint32_t list = in.U32();
      if (count == 0) continue;
      if (list == 0) block.Fail("a sequence group of %u links has none", count);
      ByteReader links = block.At(list - 1, size_t(count) * 4);
      group->resize(count);
      for (uint32_t& link : *group) link = links.U32();
    }
  });
  if (!read) return false;
  // Stored only after the whole read succeeded, so a refused value leaves an earlier record in
  // force.
  record = std::move(r);
  hasRecord = true;
  return true;
}

void ScriptedSequence::OnActivate() {
  DynamicObject::OnActivate();
  // Tested before the controls are taken, so that a sequence without a record leaves the player
  // untouched.
  if (!hasRecord) {
    gone = true;
    Kill();
    return;
  }
  if (Scene_Hooks.clearWorkersActive) Scene_Hooks.clearWorkersActive();
  TakeControls(handle);
  auto resolve = [](const std::vector<uint32_t>& links) {
    std::vector<ObjectHandle> handles;
    handles.reserve(links.size());
    for (uint32_t link : links) handles.push_back(Level_FindHandle(int32_t(link)));
    return handles;
  };
  leader = Level_FindHandle(int32_t(record.leaderLink));
  intro = resolve(record.introLinks);
  destroy = resolve(record.destroyLinks);
  attack = resolve(record.attackLinks);
  finalGroup = resolve(record.finalLinks);
  // The final group stays frozen, out of the creatures' scans, until step 9.
  for (ObjectHandle h : finalGroup) {
    if (DynamicObject* o = GameObject_FromHandle(h)) {
      o->WriteFlags(o->flags & ~kFlagLiveTarget);
      o->SetInUpdateList(false);
    }
  }
}

void ScriptedSequence::UpdateControlled(uint32_t, const void*) {
  if (ObjectManager* m = ObjectManager_Current()) m->MarkUpdated(this);
}

// Can run in the middle of an update, from SetUp or from Work; gone tells Update to stop there and
// keeps Kill from being called twice.
void ScriptedSequence::Abandon() {
  delete CameraActor();
  delete FocusActor();
  cameraActor = focusActor = NoObjectHandle;
  if (!gone) {
    gone = true;
    Kill();
  }
  TakeControls(NoObjectHandle);
}

void ScriptedSequence::SetUp() {
  // Step 1 measures its initial standstill from here.
  elapsedMs = 0;
  ScriptActor* cam = ScriptActor_Create();
  ScriptActor* focus = ScriptActor_Create();
  cameraActor = cam ? cam->handle : NoObjectHandle;
  focusActor = focus ? focus->handle : NoObjectHandle;
  PathNode* start = PathNode_FindById(int32_t(record.startNode));
  PathNode* focusNode = PathNode_FindById(int32_t(record.focusNode));
  // Everything the scene needs is found before the player's vehicle is
  // touched: a scene that cannot run leaves the player as it was.
  if (!cam || !focus || !start || !focusNode) {
    Abandon();
    return;
  }
  if (DynamicObject* vehicle = Player_LocalVehicle()) {
    vehicle->SetInUpdateList(false);
    vehicle->SetInDrawList(false);
    vehicle->WriteFlags(vehicle->flags & ~(kFlagCollidable | kFlagLiveTarget | kFlagPresent));
    vehicle->SetPosition(position);
  }
  for (ScriptActor* a : {cam, focus}) {
    // Out of the update list, the actors move only when the sequence's own Update calls theirs.
    a->SetInUpdateList(false);
    a->SetInDrawList(false);
    a->graphicId = kScriptActorGraphic;
    a->dirtyMask |= kDirtyGraphic;
    a->ResolveGraphic();
  }
  cam->SetPosition(start->position);
  cam->SetMoveTarget(start);
  cam->speed = 0;
  cam->slowRadius = 100;
  // Under way but with speed 0: the camera actor waits at the start until step 1 accelerates it.
  // The focus actor counts as arrived and stands until step 2 sends it off.
  cam->arrived = 0;
  focus->SetPosition(focusNode->position);
  focus->SetMoveTarget(focusNode);
  focus->arrived = 1;
  cam->SetAimTarget(new ObjectAiTarget(focus->handle));
  Scene_Follow(new ObjectAiTarget(cam->handle));
  Scene_LookAt(new ObjectAiTarget(focus->handle));
  Scene_Switches(1, -1);
  Scene_Preset(1);
  // The intro group gets this flag back on entering step 5.
  for (ObjectHandle h : intro)
    if (DynamicObject* o = GameObject_FromHandle(h)) o->WriteFlags(o->flags & ~kFlagLiveTarget);
}

// Called before step is advanced, so it sees the step that is ending.
void ScriptedSequence::Leave() {
  if (step == 0) SetUp();
  if (step == 14) World_Services.completeLevel(18, 1, nullptr);
}

void ScriptedSequence::Enter() {
  // Guarantees at least 1 ms to a step that sets no length below. The loop in Update therefore
  // uses up time with each step it enters and must end.
  stepMs += 1;
  ScriptActor* cam = CameraActor();
  ScriptActor* focus = FocusActor();
  switch (step) {
    case 1:
      stepMs = 10000;
      break;
    case 2:
      stepMs = 2500;
      if (focus) {
        focus->speed = 1000;
        focus->slowRadius = 50;
        focus->arrived = 0;
      }
      for (ObjectHandle h : intro) Wake(h);
      break;
    case 3:
      stepMs = 2000;
      for (ObjectHandle h : attack) Wake(h);
      break;
    case 4:
      stepMs = 1500;
      // Cuts to the first attacker that still exists; step 5 cuts back to the camera actor. With
      // no attacker left the view stays as it was.
      if (DynamicObject* first = FirstOf(attack)) {
        Scene_Follow(new ObjectAiTarget(first->handle));
        Scene_Switches(0, 1);
      }
      if (focus && !focus->arrived) focus->speed = 2000;
      break;
    case 5:
      Scene_Follow(new ObjectAiTarget(cameraActor));
      Scene_Switches(1, 1);
      stepMs = 2000;
      timeoutMs = 4000;
      for (ObjectHandle h : intro)
        if (DynamicObject* o = GameObject_FromHandle(h)) o->WriteFlags(o->flags | kFlagLiveTarget);
      break;
    case 6: {
      stepMs = 5000;
      timeoutMs = 6000;
      DynamicObject* nearest = nullptr;
      int64_t best = 0;
      for (ObjectHandle h : attack) {
        DynamicObject* o = GameObject_FromHandle(h);
        // Only engaged creatures compete, by distance to the sequence's own position. With none
        // engaged, the camera stays on its actor from step 5.
        if (!Engaged(o)) continue;
        const int64_t d = DistanceSquared(o->position, position);
        if (!nearest || d < best) nearest = o, best = d;
      }
      if (nearest) {
        Scene_Follow(new ObjectAiTarget(nearest->handle));
        Scene_Switches(0, 1);
      }
      break;
    }
    case 7: {
      timeoutMs = 15000;
      stepMs = 7500;
      if (cam) {
        PathNode* depart = PathNode_FindById(int32_t(record.departNode));
        // The actor heads for the node after the departure node; if either is missing it keeps its
        // previous target.
        if (PathNode* after = depart ? depart->GetNext() : nullptr) cam->SetMoveTarget(after);
        cam->speed = 200;
        cam->slowRadius = 500;
        cam->arrived = 0;
      }
      // The copy has to be taken before Scene_Follow replaces what the camera follows. The camera
      // then looks at what it followed until now, seen from the camera actor.
      if (AiTarget* copy = Scene_Hooks.copyFollowTarget ? Scene_Hooks.copyFollowTarget() : nullptr) Scene_LookAt(copy);
      Scene_Follow(new ObjectAiTarget(cameraActor));
      Scene_Switches(1, -1);
      Wake(leader);
      break;
    }
    case 8:
      destroyIndex = 0;
      destroyTimerMs = 2000;
      stepMs = 2000;
      timeoutMs = 10000;
      break;
    case 9: {
      stepMs = 3000;
      timeoutMs = 10000;
      DynamicObject* first = FirstOf(finalGroup);
      if (cam) {
        if (first) cam->SetAimTarget(new ObjectAiTarget(first->handle));
        // Starts from rest; Work raises the speed through steps 9 and 10 up to 500.
        cam->speed = 0;
        cam->arrived = 0;
        cam->slowRadius = 50;
        if (PathNode* node = PathNode_FindById(int32_t(record.finalNode))) {
          cam->SetMoveTarget(node);
          if (first) Scene_LookAt(new ObjectAiTarget(first->handle));
          Scene_Switches(1, -1);
        }
      }
      for (ObjectHandle h : finalGroup) {
        if (DynamicObject* o = GameObject_FromHandle(h)) {
          o->SetInUpdateList(true);
          Wake(h);
        }
      }
      break;
    }
    case 10:
      stepMs = 7000;
      timeoutMs = 10000;
      break;
    case 11:
      stepMs = 7000;
      timeoutMs = 12000;
      break;
    case 14:
      World_Services.completeLevel(18, 1, nullptr);
      break;
    default:
      break;
  }
}

// s is the slice of step time in ms. A stepMs set here lasts only if the step goes on, and Update
// then takes the slice off it: 500 with a slice of 16 leaves 484. Setting it again on each call
// thus holds the step until the condition changes or timeoutMs runs out.
void ScriptedSequence::Work(int32_t s) {
  ScriptActor* cam = CameraActor();
  ScriptActor* focus = FocusActor();
  switch (step) {
    case 1:
      if (!cam) {
        Abandon();
        return;
      }
      // Stands for the first half second, then gains half a unit per second for each ms, reaching
      // 2000 after about 4 s.
      if (elapsedMs >= 501) Accelerate(cam, s / 2, 2000);
      break;
    case 5:
      // Waits for an attacker that is alive and engaged. Once one is found the step ends in the
      // next update; otherwise the 4000 ms timeout ends it.
      stepMs = 500;
      for (ObjectHandle h : attack) {
        DynamicObject* o = GameObject_FromHandle(h);
        if (Alive(o) && Engaged(o)) {
          stepMs = 0;
          break;
        }
      }
      break;
    case 7:
      Accelerate(cam, s, 1500);
      // While an attacker lives, 2000 ms are kept on the clock, so the step lasts about 2 s beyond
      // the last death, within its 15000 ms timeout.
      for (ObjectHandle h : attack)
        if (Alive(GameObject_FromHandle(h))) stepMs = 2000;
      break;
    case 8: {
      const int32_t count = int32_t(destroy.size());
      // Once the list is done stepMs is no longer renewed, so up to 5000 ms run out after the last
      // member, or the 2000 ms from Enter for an empty group.
      if (destroyIndex >= count) break;
      stepMs = 5000;
      destroyTimerMs -= s;
      // Dead or missing members cost no wait; the walk ends at the group's
      // end when the rest are gone.
      while (destroyTimerMs < 0 && destroyIndex < count) {
        DynamicObject* o = GameObject_FromHandle(destroy[size_t(destroyIndex)]);
        if (Alive(o)) {
          o->Destroy();
          destroyTimerMs = 2000;
        }
        ++destroyIndex;
      }
      break;
    }
    case 10:
      // Renewed on each call, so this step lasts until the camera actor arrives or the timeout
      // strikes, whereas step 9 also ends when its 3000 ms are over.
      stepMs = 1000;
      [[fallthrough]];
    case 9:
      Accelerate(cam, s / 4, 500);
      if (cam && cam->arrived) stepMs = 0;
      break;
    case 12:
      Accelerate(cam, s, 2000);
      if (cam && !cam->arrived) stepMs = 750;
      break;
    case 13:
      if (cam) {
        cam->speed = std::min(cam->speed + 2 * s, 2000);
        if (focus) focus->speed = cam->speed;
      }
      break;
    default:
      break;
  }
}

void ScriptedSequence::Update(uint32_t dt) {
  if (gone) return;
  // Dividing µs by 1024 makes the scene's ms slightly long: 16667 µs count as 16. The actors below
  // still get the exact dt.
  int32_t ms = int32_t(dt >> 10);
  elapsedMs += ms;
  timeoutMs -= ms;
  // An expired timeout makes the step's rest equal to this update's time. The loop then ends
  // exactly one step and has no time left for the next.
  if (timeoutMs < 1) stepMs = ms;
  // A long update can finish several steps; each gets its own remaining time as a slice, and what
  // is left goes to the step reached last.
  while (stepMs <= ms) {
    ms -= stepMs;
    const int32_t was = step;
    Work(stepMs);
    // SetUp and Work can abandon the scene, after which no further step may be entered.
    if (gone) return;
    Leave();
    if (gone) return;
    if (step == was) ++step;
    Enter();
    if (stepMs == 0) stepMs = 5000;
    // Keeps the timeout from cutting a step's planned length short: step 1 with 10000 ms gets
    // 10250. A longer timeout set by Enter stands.
    if (timeoutMs < stepMs) timeoutMs = stepMs + 250;
  }
  if (ms > 0) {
    Work(ms);
    if (gone) return;
    // A step its work ended keeps no debt into the next update.
    stepMs = std::max(stepMs - ms, 0);
  }
  ScriptActor* focus = FocusActor();
  ScriptActor* cam = CameraActor();
  // The focus actor moves first, because the camera actor usually aims at it and should face its
  // position of this update.
  if (focus) focus->Update(dt);
  if (cam) cam->Update(dt);
  // During step 13 the player's vehicle, out of the update list since SetUp, is carried along with
  // the camera actor, after that has moved.
  if (step == 13 && cam) {
    if (DynamicObject* vehicle = Player_LocalVehicle()) {
      vehicle->SetPosition(cam->position);
      vehicle->matrix = cam->matrix;
    }
  }
}
