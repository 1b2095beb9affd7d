// A player's vehicle from the network: its extra data into a ghost vehicle
// and messages 8, 9, 20 and 25 from an arbitrary sender slot, on vehicles
// and carryable bodies of three owners. Nothing may crash or read past the
// input, a message from a slot that does not own the carrier (8, 9) or the
// object (20, 25) may change nothing, and a drop beam is made only for a
// remote copy of the sender's slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "fuzz/FuzzInput.h"
#include "game/effects/SmallObjects.h"
#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/ordnance/HeldObjectSet.h"
#include "game/player/PlayerVehicle.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"
#include "support/RecordingPeer.h"

namespace {

struct Snapshot {
  ShortVector position, velocity;
  uint32_t flags;
  ObjectHandle controller;
  int32_t form, boostTimer;
  ObjectHandle held[3];
  bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

Snapshot Take(DynamicObject& o) {
  Snapshot s;
  std::memset(&s, 0, sizeof s);
  s.position = o.position;
  s.velocity = o.velocity;
  s.flags = o.flags;
  s.controller = o.controller;
  if (PlayerVehicle* v = o.AsPlayerVehicle()) {
    s.form = v->form;
    s.boostTimer = v->boostTimer;
    for (int i = 0; i < 3; ++i) s.held[i] = v->heldObjects.entries[i].handle;
  }
  return s;
}

using fuzzinput::Input;

size_t DropBeams(World& world) {
  size_t n = 0;
  for (ObjectList* list : {world.objects.currentUpdate, world.objects.nextUpdate})
    for (ObjectListNode* node = list->First(); node; node = ObjectList_Next(node))
      n += dynamic_cast<DropBeam*>(static_cast<GameObject*>(node->owner)) != nullptr;
  return n;
}

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    NetSessionActive = 1;
    // The drop beam's template, which message 25 makes a beam of.
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    databuilder::ObjectTemplateData beam;
    beam.typeMinusOne = kDropBeamType - 1;
    testsupport::RecordTable& creatures = tables[static_cast<int>(ResourceTable::Creature)];
    creatures.Put(kDropBeamTemplate, databuilder::CreatureBlock({beam}).block);
    GameResources_KeepRecordBlock(creatures.records[kDropBeamTemplate].data(),
                                  uint32_t(creatures.records[kDropBeamTemplate].size()));
  }
  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  Input in{data, size};
  const uint8_t sender = in.U8() % 18;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  std::vector<DynamicObject*> objects;
  for (uint8_t owner : {1, 2, 3}) {
    NetOwnSlot = owner;
    objects.push_back(new PlayerVehicle);
    objects.back()->Validate();
    for (int i = 0; i < 3; ++i) {
      auto* body = new DynamicObject;
      body->flags |= kFlagControllable;
      objects.push_back(body);
    }
    if (owner != 1)
      for (size_t k = objects.size() - 4; k < objects.size(); ++k) objects[k]->flags |= kFlagGhost;
  }
  NetOwnSlot = 1;
  const SessionInfo session{sender};
  // A handle: one of the objects' (a byte below 0x80), else four bytes.
  auto handle = [&] {
    const uint8_t b = in.U8();
    return b < 0x80 ? objects[b % objects.size()]->handle : in.U32();
  };
  while (in.left) {
    const uint8_t op = in.U8() % 6;
    if (op == 0) {
      // Extra data of an exact size into a vehicle: a copy, so a read past
      // it is caught.
      PlayerVehicle* v = objects[4 * (in.U8() % 3)]->AsPlayerVehicle();
      const size_t n = std::min<size_t>(in.U8(), in.left);
      std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
      std::memcpy(copy.get(), in.p, n);
      in.p += n;
      in.left -= n;
      v->ReadNetExtra(copy.get(), int32_t(n));
      uint8_t out[64];
      if (v->WriteNetExtra(out, int32_t(sizeof out)) > int32_t(sizeof out)) std::abort();
      continue;
    }
    if (op == 4) {
      for (DynamicObject* o : objects)
        if (PlayerVehicle* v = o->AsPlayerVehicle()) v->UpdateGhost(20000);
      continue;
    }
    const uint32_t first = handle();
    const bool single = op == 3 || op == 5;
    const uint32_t second = single ? 0 : handle();
    uint8_t payload[8];
    for (int b = 0; b < 4; ++b) {
      payload[b] = uint8_t(first >> (8 * b));
      payload[4 + b] = uint8_t(second >> (8 * b));
    }
    const int32_t length = single ? 4 : 8;
    const int32_t n = std::min<int32_t>(length, 1 + in.U8() % 8);
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size_t(n)]);
    std::memcpy(copy.get(), payload, size_t(n));
    std::vector<Snapshot> before;
    for (DynamicObject* o : objects) before.push_back(Take(*o));
    const uint32_t owner = Handle_Owner(single ? first : second);
    const size_t beams = DropBeams(*world);
    int32_t used = 0;
    if (op == 1) used = NetMsg_ReceiveObjectPickedUp(copy.get(), n, session);
    if (op == 2) used = NetMsg_ReceiveObjectDropped(copy.get(), n, session);
    if (op == 3) used = NetMsg_ReceiveDetonation(copy.get(), n, session);
    if (op == 5) used = NetMsg_ReceiveDropBeam(copy.get(), n, session);
    if (used < 0 || used > n) std::abort();
    const bool entitled = owner == sender && sender != 1 && n == length;
    if (op == 5) {
      // One beam at most, and only for an existing remote copy of the sender.
      const DynamicObject* named = GameObject_FromHandle(first);
      const bool made = DropBeams(*world) != beams;
      if (DropBeams(*world) > beams + 1 || (made && !(entitled && named && (named->flags & kFlagGhost)))) std::abort();
    }
    if (!entitled)
      for (size_t k = 0; k < objects.size(); ++k)
        if (!(before[k] == Take(*objects[k]))) std::abort();
  }
  world.reset();
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
