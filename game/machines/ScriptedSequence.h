// A fixed camera scene inside a level: the scripted sequence (type 88)
// takes the local player's controls and vehicle out of play, moves two
// invisible script actors (type 90) along path nodes, points the camera
// from one at the other and at groups of level objects, wakes, hides and
// destroys those groups in a fixed order of fifteen steps and completes the
// level. The level gives only the places (path node ids) and the groups
// (object links). The path mover moves the same actors on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/resources/GameResources.h"
#include "kit/core/Preload.h"

class AiTarget;
class PathNode;

inline constexpr int32_t kScriptedSequenceType = 88;
inline constexpr int32_t kScriptActorType = 90;
// The actors' template, and the graphic the sequence's actors take.
inline constexpr int16_t kScriptActorTemplate = 142;
inline constexpr uint16_t kScriptActorGraphic = 702;

// What the scenes reach in the world above the object room: the camera's
// targets and switches, the level's working flag and the unlock latch.
// game/world fills them when a World registers its hooks; until then
// nothing is done and a target handed over is deleted.
struct SceneHooks {
  // Whether the current world has a camera (made when missing).
  bool (*hasCamera)();
  // The camera follows / looks at the target, which it owns from here on.
  void (*follow)(AiTarget* target);
  void (*lookAt)(AiTarget* target);
  // The look-at switch (the camera looks at its look-at target) and the cut
  // request (it jumps to its next view); -1 leaves one as it is.
  void (*switches)(int32_t track, int32_t cut);
  // Both controllers' preset index.
  void (*preset)(uint32_t index);
  // A copy of what the camera follows; null without one.
  AiTarget* (*copyFollowTarget)();
  // Clears the flag the level start sets that the workers read on their
  // channel 9.
  void (*clearWorkersActive)();
  // Bit 0x40 of "Cheats", kept set by the world's tick from here on.
  void (*unlock)();
};
extern SceneHooks Scene_Hooks;

// The scenes' camera calls through the hooks, a target deleted when there
// is nothing to take it.
bool Scene_HasCamera();
void Scene_Follow(AiTarget* target);
void Scene_LookAt(AiTarget* target);
void Scene_Switches(int32_t track, int32_t cut);
void Scene_Preset(uint32_t index);

class ScriptActor final : public DynamicObject {
 public:
  // Deletes both targets.
  ~ScriptActor() override;

  // Travel while not arrived, then facing; the owner calls it (an actor is
  // in no update list).
  void Update(uint32_t dt) override;
  bool SetHidden(uint8_t hidden) override { return !hidden; }
  // An actor wearing the vehicle's shape shows it whole: the shape grows
  // from a point by channel 2 (a vehicle's change of form), which for
  // anything but a vehicle would answer 0 and draw nothing.
  int16_t GetAttribute(uint32_t channel) override;
  void DrawHud(void*, RenderView*, int32_t) override {}

  // The node to travel to (a path-node target holding it); null: none.
  void SetMoveTarget(PathNode* node);
  // What the actor faces; the actor owns it.
  void SetAimTarget(AiTarget* target);
  // The node travelled to, or null.
  PathNode* QueryMoveTarget() const;
  // One step of travel; whether the actor travelled.
  bool MoveAlong(uint32_t dt);

  // Within it the actor switches to the next node (never below 256 for
  // that), and over it slows before the last.
  int32_t slowRadius = 256;
  int32_t speed = 0;  // units per second
  uint8_t arrived = 1;
  int32_t remainder[3] = {0, 0, 0};  // thousandths of a unit
  AiTarget* moveTarget = nullptr;
  AiTarget* aimTarget = nullptr;
};

// A script actor from template 142 (no position, no owner), or null.
ScriptActor* ScriptActor_Create();
// The actor of the handle, or null.
ScriptActor* ScriptActor_FromHandle(ObjectHandle handle);

// The scenes' key 16: the value's pointer word names a level-data block,
// whose first size bytes read(record, block) takes. False for a value too
// short or a null word; a record past the block raises the data file's
// status.
template <class Read>
bool Scene_ReadRecord(ByteReader& value, size_t size, Read&& read) {
  if (!value.Has(4)) return false;
  const uint8_t* here = value.Here();
  const uint32_t word = value.U32();
  const RecordBlock where = GameResources_BlockOf(here);
  if (word == 0 || !where.block) return false;
  const ByteReader block(where.block, where.size, kDataCorrupt, "Level");
  ByteReader record = block.At(word - 1, size);
  read(record, block);
  return true;
}

class ScriptedSequence final : public DynamicObject {
 public:
  // Deletes the actors it made.
  ~ScriptedSequence() override;

  // Key 16: the sequence record, a level-data block read once into the
  // object; other keys above 15 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  // Turns the record's links into handles; no record: the sequence goes.
  void OnActivate() override;
  // Only marked updated: the control pass does not run it a second time.
  void UpdateControlled(uint32_t dt, const void* control) override;
  bool AcceptPilot(const void*) override { return true; }

  // The actors while they exist (they are owned here, found by handle so
  // that a world tearing down in any order leaves nothing dangling).
  ScriptActor* CameraActor() const;
  ScriptActor* FocusActor() const;

  // The record as read: node ids and the groups' links, then handles once
  // activated (kept here: the level data is never written).
  struct Record {
    uint32_t startNode = 0, focusNode = 0, departNode = 0, finalNode = 0;
    uint32_t leaderLink = 0;
    std::vector<uint32_t> introLinks, destroyLinks, attackLinks, finalLinks;
  };
  bool hasRecord = false;
  Record record;
  ObjectHandle leader = NoObjectHandle;
  std::vector<ObjectHandle> intro, destroy, attack, finalGroup;

  int32_t elapsedMs = 0;
  int32_t timeoutMs = 0;
  int32_t stepMs = 0;
  int32_t step = 0;
  int32_t destroyIndex = 0;
  int32_t destroyTimerMs = 0;
  ObjectHandle cameraActor = NoObjectHandle;
  ObjectHandle focusActor = NoObjectHandle;

 private:
  void SetUp();
  void Enter();
  void Leave();
  void Work(int32_t slice);
  // Gives up: the actors go, the player's controls come back.
  void Abandon();
  bool gone = false;
};
