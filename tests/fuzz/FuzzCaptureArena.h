// What the game-message fuzz targets share: the sample set's capture arena
// (level 26: both sides' flags, pads and spawn points on level 22's ground)
// running in a session, with this machine's level objects and a ghost of
// each of its dynamic objects for two other owners, as a client keeps the
// level objects of the machines that made them. The data set is written
// and the level started once (its overlays, ground and radar); each input
// makes the level's objects anew from the resident records, as the level
// start makes them, which costs a small part of starting it again.
//
// After the messages, Check tells that no object of a third machine
// changed or died and that nothing was made but the sender's ghosts;
// Frames runs the world's frames on what they left, and tells that what
// they left stays within the sender's own handle table.
#pragma once

#include <cstdlib>
#include <map>
#include <vector>

#include "FuzzSampleSet.h"
#include "ObjectSnapshot.h"
#include "SampleCapture.h"
#include "game/multiplayer/MpSession.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/Objtable.h"
#include "game/objects/SessionState.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"

namespace fuzzsupport {

class CaptureArena {
 public:
  CaptureArena() {
    // No 3D device: the GL driver's lasting allocations are not the level's.
    setenv("ZOLTARIC_NO_3D", "1", 1);
    FuzzOpenSampleSet();
    // The object types and the session's handle tables (17 owners).
    if (ObjectFactoryModule_Open() || MultiplayerModule_Open()) std::abort();
    // The kit's records, as the game reads them at its start.
    if (Catch_Try([] { Preload_LoadOverlay(0); })) std::abort();
    world = new World;
    world->MakeCurrent();
    world->level.SelectLevel(databuilder::kSampleCaptureLevel, true);
    NetSessionActive = NetIsHost = 1;
    if (Catch_Try([this] { world->level.StartLevel(); })) std::abort();
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (o && o->levelIndex >= 0) dynamicEntries.push_back(o->levelIndex);
    }
    for (GameObject* copy; (copy = world->level.CopyLevelObject(entries)) != nullptr; ++entries) copy->Kill();
    if (dynamicEntries.empty()) std::abort();
  }

  // The level begun again on this machine, the host (slot 1) or a client
  // (slot 2), the other two of slots 1-3 present with their ghosts.
  void Start(bool host) {
    const uint8_t own = host ? 1 : 2;
    NetIsHost = host ? 1 : 0;
    NetOwnSlot = own;
    NetSessionActive = 1;
    MpState_Reset();
    for (uint32_t s = 1; s <= 3; ++s) {
      MpPlayerPresent[s] = 1;
      MpPlayerIds[s] = 0x11 * s;
      MpPlayerTeam[s] = s - 1;
    }
    // The level's objects made anew from its resident records, as the
    // level start makes them (what a machine does not keep is killed as it
    // is made and goes before the level runs); the ground, the radar and
    // the records stay.
    world->objects.DeleteAll();
    // Fresh handle tables: every input's objects get the same handles (a
    // finding runs again alone), and a table a sender grew goes.
    Objtable_FreeTables();
    if (Objtable_Init(17, 256)) std::abort();
    for (int16_t index = 0; index < entries; ++index) world->level.CreateLevelObject(index, NoObjectHandle);
    // A client's level objects are the host's ghosts: it keeps local
    // copies of its own, as of what it made itself.
    if (!host)
      for (int16_t index : dynamicEntries) world->level.CopyLevelObject(index);
    for (uint32_t owner = 1; owner <= 3; ++owner) {
      if (owner == own) continue;
      for (int16_t index : dynamicEntries) {
        const ObjectHandle handle = owner << 27 | uint32_t(index + 1) << 16 | 1;
        world->level.CreateLevelObject(index, handle);
      }
    }
    world->level.tearingDown = 1;
    world->objects.PurgeDying();
    world->level.tearingDown = 0;
    // Activated as the level start activates its objects.
    std::vector<GameObject*> made;
    for (ObjectList* list : {world->objects.currentDraw, &world->objects.parked})
      for (ObjectListNode* n = list->First(); n; n = ObjectList_Next(n))
        made.push_back(static_cast<GameObject*>(n->owner));
    for (GameObject* o : made)
      if (!(o->flags & kFlagActivated)) o->Activate();
    objects.clear();
    before.clear();
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) {
      if (auto* o = static_cast<GameObject*>(n->owner)->AsDynamic()) objects.push_back(o);
    }
    for (DynamicObject* o : objects) before[o] = Take(*o);
    // Two owners' ghosts besides this machine's objects, or the set-up is
    // not the one the checks are about.
    uint32_t owners = 0;
    for (DynamicObject* o : objects)
      if (Handle_Owner(o->handle) != own) owners |= 1u << Handle_Owner(o->handle);
    if (!dynamicEntries.empty() && owners != ((0b1110u) & ~(1u << own))) std::abort();
  }

  // An object a target made after the start, to be checked as the level's.
  void Adopt(DynamicObject* o) {
    objects.push_back(o);
    before[o] = Take(*o);
  }

  bool Dying(const DynamicObject* o) const {
    for (ObjectListNode* n = world->objects.dying.First(); n; n = ObjectList_Next(n))
      if (n->owner == o) return true;
    return false;
  }

  // Aborts unless every object of a machine other than the sender's and
  // this one's stayed as it was, and whatever was made is a ghost of the
  // sender's. `mayHarmOwn`: the messages may damage this machine's objects
  // in the sender's name; `mayPush`: a blast may move anyone's (every
  // machine shows an explosion, the owners' next updates set them right).
  void Check(uint8_t sender, bool mayHarmOwn, bool mayPush) const {
    const uint32_t own = NetOwnSlot;
    auto still = [mayPush](Snapshot s) {
      if (mayPush) s.position = s.velocity = {0, 0, 0}, s.spin = {0, 0, 0};
      return s;
    };
    for (DynamicObject* o : objects) {
      const uint32_t owner = Handle_Owner(o->handle);
      if (owner == sender && sender != own) continue;
      if (owner == own && mayHarmOwn) continue;
      if (!(still(before.at(o)) == still(Take(*o))) || Dying(o)) std::abort();
    }
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (!o || before.count(o)) continue;
      if (Handle_Owner(o->handle) != sender || sender == own || !(o->flags & kFlagGhost)) std::abort();
    }
  }

  // Frames of 20 ms through the world's whole tick (the level, the objects,
  // their collisions, the particles and the session's step). Whatever the
  // messages made lives in the sender's table, so the world never holds
  // more than the level's objects and one table's worth besides.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) world->Tick(20000, 20000);
    size_t now = 0;
    for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) ++now;
    if (now > objects.size() + size_t(kObjtableMaxSlots)) std::abort();
  }

  // The run's objects go with it: what a run makes, it frees (libFuzzer
  // looks for leaks only in a run whose allocations outnumber its frees).
  void Finish() {
    objects.clear();
    before.clear();
    world->objects.DeleteAll();
  }

  World* world = nullptr;
  // The level's entries that make dynamic objects (flags and pads).
  std::vector<int16_t> dynamicEntries;
  // The level's entries.
  int16_t entries = 0;
  std::vector<DynamicObject*> objects;
  std::map<DynamicObject*, Snapshot> before;
};

}  // namespace fuzzsupport
