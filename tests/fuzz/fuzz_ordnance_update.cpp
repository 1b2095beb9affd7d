// Object update records of any bytes, from any sender slot, into this
// machine's ordnance, loose bodies, lights, race objects, jets, strikes,
// player vehicles, guided ordnance, triggers, gates, barriers, sites,
// fields, scripted objects and flyers, and into ghosts of them that two
// other owners hold (and ghosts the sender's records make, their class data
// of any length); then 2 s of frames, each updated and drawn. Each record is
// a payload of its own allocation, so a read past it is caught. No object whose owner is not
// the sender may change; a ghost made to die or be removed sets off no
// blast; what was made came under the sender's number; and an object that
// holds another (a carrier, a stuck-to body, a taken object) holds it by
// handle: one of them killed halfway through the frames leaves nothing that
// points at it.
//
// Input: the sender slot, then records, each a pick byte (the object whose
// handle goes into the record's first four bytes; with bit 7 the handle is
// left as given), a length and that many bytes; the last byte picks the
// object killed at frame 50.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "FuzzDrawing.h"
#include "ObjectSnapshot.h"
#include "game/effects/JetEmitter.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Objtable.h"
#include "game/objects/WorldServices.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"
#include "support/RecordingPeer.h"

namespace db = databuilder;

namespace {

using fuzzsupport::Snapshot;
using fuzzsupport::Take;

db::ObjectTemplateData Template(uint32_t type, bool dynamic, db::Bytes data) {
  db::ObjectTemplateData t;
  t.typeMinusOne = static_cast<uint16_t>(type - 1);
  t.lists = 0x107;
  if (dynamic) {
    db::DynamicTemplate d;
    d.mass = 100;
    t.dynamic = d;
  }
  t.classData = std::move(data);
  return t;
}

// A shell's class data: blast {200, kind 1, 0, 1024, 0}, after-bursts, flags,
// the proximity shell's flat word and range.
db::Bytes ShellData(uint8_t shellFlags, uint8_t flat) {
  db::Bytes d(28, 0);
  d[0] = 200;
  d[2] = 1;
  d[6] = 4;
  d[12] = 2;
  d[16] = shellFlags;
  d[20] = flat;
  d[25] = 6;
  return d;
}

// A race manager's class data: 1 lap (word 1), its grid (word 3: the block
// offset + 1 of the 64 bytes after it, the template its own block).
db::Bytes RaceGrid() {
  db::Bytes d(12 + 64, 0);
  d[0] = 1;
  d[8] = 21;
  for (uint8_t i = 0; i < 16; ++i) d[12 + 4 * i] = i;
  return d;
}

// A homing missile's: the shell's, its speed 2000 at 80, air and ground
// targets taken.
db::Bytes HomingData() {
  db::Bytes d = ShellData(0, 0);
  d[12] = 0xD0;
  d[13] = 0x07;
  d[14] = d[15] = 1;
  return d;
}

// A terrain deformer's: 1024 x 1024, drop 300, morph 2000 ms, holds 3000
// ms at both shapes (words 2 to 7).
db::Bytes DeformerData() {
  db::Bytes d(16, 0);
  for (const auto& [word, value] :
       {std::pair<int, uint16_t>{2, 1024}, {3, 1024}, {4, 300}, {5, 2000}, {6, 3000}, {7, 3000}}) {
    d[2 * word] = static_cast<uint8_t>(value);
    d[2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  return d;
}

// Template ids 0.. are the classes in this order; 54-58 the burst children.
std::vector<db::ObjectTemplateData> Classes() {
  const db::Bytes lamp{90, 80, 40, 1, 0xB0, 0x04}, block{0xDC, 0x05, 120, 0, 3, 0, 0, 0};
  const db::Bytes zone{0x90, 1, 0, 0, 0xD0, 7, 0, 0, 0x40, 6};
  return {
      Template(26, true, ShellData(0x00, 0)),                       // shell
      Template(26, true, ShellData(0x01, 0)),                       // fuse shell
      Template(26, true, ShellData(0x02, 0)),                       // jamming shell
      Template(26, true, ShellData(0x04, 0)),                       // fire shell
      Template(26, true, ShellData(0x40, 0)),                       // contact shell
      Template(27, true, ShellData(0, 0)),                          // sticky shell
      Template(38, true, ShellData(0, 1)),                          // flat proximity shell
      Template(38, true, ShellData(0, 0)),                          // proximity shell
      Template(29, true, ShellData(0, 0)),                          // charge
      Template(20, true, {}),                                       // settling body
      Template(59, true, {}),                                       // physics body
      Template(57, true, {}),                                       // explosive body
      Template(82, true, {}),                                       // fuse bomb
      Template(73, true, {}),                                       // lamp to carry
      Template(19, false, lamp),                                    // lamp
      Template(54, false, lamp),                                    // oriented lamp
      Template(44, true, {}),                                       // flare
      Template(86, false, block),                                   // emitter
      Template(22, false, {}),                                      // fade
      Template(65, false, {}),                                      // splasher
      Template(66, true, {}),                                       // proxy
      Template(74, true, zone),                                     // block zone
      Template(23, true, {2, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01}),     // dispenser: maximum 2, release 300 up
      Template(70, false, RaceGrid()),                              // race manager: 1 lap, its grid
      Template(72, false, {0x58, 0x02, 0xC8, 0x00}),                // course marker: width 600, depth 200
      Template(71, false, {0x90, 0x01, 0x20, 0x03}),                // direction gate
      Template(58, false, {}),                                      // checkpoint
      Template(2, true, {}),                                        // player vehicle
      Template(31, true, {60, 0}),                                  // beam jet
      Template(32, true, {60, 0}),                                  // jet
      Template(25, true, HomingData()),                             // homing missile
      Template(28, true, ShellData(0, 0)),                          // guided projectile
      Template(68, true, ShellData(0, 0)),                          // transfer pod
      Template(62, true, {}),                                       // trail strike
      Template(85, true, {}),                                       // staged strike
      Template(52, true, {}),                                       // charge transmitter
      Template(69, true, {}),                                       // beam barrier
      Template(84, true, {}),                                       // claimable site
      Template(18, true, {}),                                       // area field
      Template(78, true, {}),                                       // path mover
      Template(90, true, {}),                                       // script actor
      Template(88, true, {}),                                       // scripted sequence
      Template(61, true, {}),                                       // hunter flyer
      Template(93, true, {}),                                       // attract-mode wanderer
      Template(42, false, {}),                                      // proximity activator
      Template(50, false, {}),                                      // proximity timer trigger
      Template(63, false, {}),                                      // pass-through gate
      Template(64, false, {}),                                      // reward gate
      Template(94, false, {}),                                      // zone missile launcher
      Template(48, false, {}),                                      // altitude limit
      Template(83, false, DeformerData()),                          // terrain deformer
      Template(46, false, {0, 0, 0, 0, 100, 0, 0, 0, 3, 0, 0, 0}),  // capture zone: 400 points, held 3 s
  };
}

struct Setup {
  Setup() {
    setenv("XDG_STATE_HOME", "/tmp/zoltaric-fuzz-ordnance-update", 1);
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(5, 256);
    const std::vector<db::ObjectTemplateData> classes = Classes();
    classCount = static_cast<int16_t>(classes.size());
    for (int16_t id = 0; id < classCount; ++id)
      Put(ResourceTable::Creature, id, db::CreatureBlock({classes[id]}).block);
    for (int16_t id = 54; id <= 58; ++id)
      Put(ResourceTable::Creature, id, db::CreatureBlock({Template(id == 58 ? 65 : 22, false, {})}).block);
    // Level ground at 0, its water below.
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -10 * 8192;
    std::memcpy(map.data(), &water, 4);
    Put(ResourceTable::Map, 0, std::move(map));
    // The beam's strands have their graphic.
    Put(ResourceTable::Graphic, kBeamGraphic, std::vector<uint8_t>(64, 0));
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    NetSessionActive = 1;
  }
  void Put(ResourceTable t, int32_t n, std::vector<uint8_t> bytes) {
    testsupport::RecordTable& table = tables[static_cast<int>(t)];
    table.Put(n, std::move(bytes));
    GameResources_KeepRecordBlock(table.records[n].data(), uint32_t(table.records[n].size()));
  }
  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
  int16_t classCount = 0;
};

// The classes above that are dynamic objects (the lamps, emitter, fades and
// race objects are not: no record reaches them, but they run the frames).
constexpr size_t kDynamicClasses = 35;

// Blasts while records are read: a ghost's death or removal sets none off.
bool reading = false;
void (*worldExplode)(const BlastRecord&, const ShortVector&, uint32_t, bool) = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  // The camera above the row of them.
  static fuzzsupport::Drawing drawing;
  if (size < 2) return 0;
  const uint8_t sender = data[0] % 5;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  worldExplode = World_Services.explode;
  World_Services.explode = +[](const BlastRecord& blast, const ShortVector& at, uint32_t owner, bool send) {
    if (reading) std::abort();
    worldExplode(blast, at, owner, send);
  };
  // Each class on this machine (owner 1) and as ghosts of owners 2 and 3,
  // side by side 400 apart.
  std::vector<ObjectHandle> handles;
  std::map<ObjectHandle, Snapshot> before;
  NetOwnSlot = 1;
  uint32_t slot = 1;
  // A slot takes a ghost only under a sequence other than its last one's.
  static uint32_t run = 0;
  const uint32_t sequence = run++ % 0xFFFF + 1;
  for (uint32_t owner : {1u, 2u, 3u}) {
    for (int16_t id = 0; id < setup.classCount; ++id) {
      const int16_t at[3] = {int16_t(id * 400 - 4000), int16_t(id % 3 == 0 ? 600 : 0), int16_t(owner * 600)};
      const ObjectHandle h = (owner << 27) | (slot++ << 16) | sequence;
      GameObject* made = owner == 1 ? ObjectFactory_Create(id, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle)
                                    : ObjectFactory_Create(id, nullptr, at, nullptr, -1, kCreateGhost, h);
      DynamicObject* o = made ? made->AsDynamic() : nullptr;
      if (!o) continue;
      handles.push_back(o->handle);
      before[o->handle] = Take(*o);
    }
  }
  if (handles.size() != 3 * kDynamicClasses) std::abort();
  for (size_t i = 0; i < handles.size(); ++i)
    if (bool(GameObject_FromHandle(handles[i])->flags & kFlagGhost) != (i >= kDynamicClasses)) std::abort();
  const SessionInfo session{sender};
  const uint8_t* p = data + 1;
  size_t left = size - 2;  // the last byte picks the object killed
  reading = true;
  while (left >= 2) {
    const uint8_t pick = p[0];
    const size_t n = p[1] < left - 2 ? p[1] : left - 2;
    std::vector<uint8_t> payload(p + 2, p + 2 + n);
    p += 2 + n;
    left -= 2 + n;
    if (!(pick & 0x80) && n >= 4) {
      const ObjectHandle h = handles[pick % handles.size()];
      std::memcpy(payload.data(), &h, 4);
    }
    // The payload's own allocation, of its exact size: a read past it is
    // one past the heap block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(exact.get(), payload.data(), n);
    int32_t at = 0;
    while (at < static_cast<int32_t>(n)) {
      const int32_t used = ObjectUpdate_Read(exact.get() + at, static_cast<int32_t>(n) - at, session);
      if (used <= 0 || used > static_cast<int32_t>(n) - at) std::abort();
      at += used;
    }
  }
  reading = false;
  for (const auto& [h, was] : before) {
    if (Handle_Owner(h) == sender) continue;
    DynamicObject* o = GameObject_FromHandle(h);
    if (!o || !(Take(*o) == was)) std::abort();
  }
  // Whatever was made came under the sender's number, as a ghost.
  for (ObjectListNode* node = world->objects.physical.First(); node; node = ObjectList_Next(node)) {
    DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
    if (!o || before.count(o->handle)) continue;
    if (Handle_Owner(o->handle) != sender || sender == 1 || !(o->flags & kFlagGhost)) std::abort();
  }
  const ObjectHandle victim = handles[data[size - 1] % handles.size()];
  for (int frame = 0; frame < 100; ++frame) {
    if (frame == 50)
      if (DynamicObject* o = GameObject_FromHandle(victim)) o->Kill();
    world->objects.Update(20000);
    drawing.Frame(*world);
  }
  world.reset();
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
