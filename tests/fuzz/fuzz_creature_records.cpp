// Creature templates of the mobile object's and every creature family's
// types (7, 8, 9, 33; legged 10, swaying 21, blast 11, workers 12 and 13,
// flock 34, lander 35, hovers 77, 79, 80) of any bytes, level objects of
// them with properties 16 to 25 of any length, object update records of any
// bytes from any sender slot, making and updating ghosts of them and of the
// ones the level made, and a class's network data of 0 to 8 bytes handed to
// any object, local or ghost; then 2 s of frames on ground with water, a
// fence post and a crate, each updated and drawn. Every template, property list and payload
// is an allocation of its own exact size, so a read past one is caught. An
// object its template or properties refuse leaves nothing behind; records
// change no object another owner holds and make nothing but under the
// sender's number.
//
// Input: the sender slot, then chunks, each a tag byte t and its bytes:
//   t % 4 = 0: a template of type kTypes[t / 4 % 14]: a u16 length and
//              that many bytes, the record after its type word;
//   t % 4 = 1: t / 4 below 40, a property for the next level object: key
//              16 + t / 4 % 10, a u8 length and that many bytes of value;
//              from 40, network data for object t / 4 - 40 (modulo the
//              objects made): a u8 length n and n % 9 bytes;
//   t % 4 = 2: a level object of template t / 4 (modulo the templates
//              made), with the properties so far, at a place of its own;
//   t % 4 = 3: an update record: a u8 length and that many bytes; unless
//              t has bit 7, the first four are the handle of object t / 4
//              % 32 (modulo the objects made).
#include <algorithm>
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
#include "ShapeAssembler.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Objtable.h"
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

constexpr uint16_t kTypes[14] = {7, 8, 9, 33, 10, 21, 11, 12, 13, 34, 35, 77, 79, 80};
constexpr int kMostTemplates = 8;
constexpr int kMostObjects = 24;

struct Setup {
  Setup() {
    setenv("XDG_STATE_HOME", "/tmp/zoltaric-fuzz-creature-records", 1);
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(5, 256);
    // The creature room's hooks into the object room.
    const Status opened = CreatureBaseModule_Open();
    if (Status_Code(opened)) std::abort();
    Status_Release(opened);
    HerdCreature_RegisterTypes();
    // Graphics 0..3: spheres of 40 to 160 (the furniture's is 5).
    for (uint16_t id = 0; id < 4; ++id)
      tables[int(ResourceTable::Shape)].Put(id, db::Shape_Sphere(uint16_t(40 * (id + 1))));
    tables[int(ResourceTable::Shape)].Put(5, db::Shape_Sphere(100));
    // Ground at 0 with the water level at 0; vertex rows z 16 on lie at -5
    // (world z from 2048 is a pond). Vertices (2, 3) and (6, 3) hold a post
    // and a crate of Shape 5.
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 16; j < 512; ++j) map[kLandscapeMapCells + 2 * ((i << 9) + j)] = uint8_t(int8_t(-5));
    for (uint32_t i : {2u, 6u}) map[kLandscapeMapCells + 2 * ((i << 9) + 3) + 1] |= 0x04;
    const uint32_t at = uint32_t(map.size());
    map.insert(map.end(), {2, 0, 0, 1, 6, 0, 0, 1});
    map[kLandscapeMapCounts + 2 * 3] = 2;
    for (int i = 0; i < 4; ++i) map[kLandscapeMapLists + 4 * 3 + i] = uint8_t(at >> (8 * i));
    tables[int(ResourceTable::Map)].Put(0, std::move(map));
    tables[int(ResourceTable::Furniture)].Put(0, db::FurnitureKindRecord({{}, {5, 32}}));
    MaxFurnitureRadius = 100;
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    tables[int(ResourceTable::Creature)].GrowSlots(kMostTemplates);
    NetSessionActive = 1;
  }
  ResourceTypeList registry{};
  testsupport::RecordTable tables[kResourceTypeCount];
};

// A block of exactly the bytes, kept as the loader keeps its blocks so
// that every read of it is bounded by it.
struct KeptBlock {
  explicit KeptBlock(const std::vector<uint8_t>& from) : size(from.size()), bytes(new uint8_t[from.size() + !size]) {
    if (size) std::memcpy(bytes.get(), from.data(), size);
    GameResources_KeepRecordBlock(bytes.get(), uint32_t(size));
  }
  ~KeptBlock() { GameResources_DropRecordBlock(bytes.get()); }
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  size_t size;
  std::unique_ptr<uint8_t[]> bytes;
};

// A level object's property list in its loaded form: the count, a pointer
// word (block offset + 1) to each {u32 key, value} record; the last value
// runs to the block's end.
std::vector<uint8_t> PropertyList(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& properties) {
  std::vector<uint8_t> out(4 + 4 * properties.size(), 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
  };
  put32(0, uint32_t(properties.size()));
  for (size_t k = 0; k < properties.size(); ++k) {
    put32(4 + 4 * k, uint32_t(out.size()) + 1);
    const size_t at = out.size();
    out.resize(at + 4);
    put32(at, properties[k].first);
    out.insert(out.end(), properties[k].second.begin(), properties[k].second.end());
  }
  return out;
}

size_t ListLength(const ObjectList& list) {
  size_t n = 0;
  for (ObjectListNode* node = list.First(); node; node = ObjectList_Next(node)) ++n;
  return n;
}

struct Counts {
  size_t physical, parked, update, draw;
  bool operator==(const Counts&) const = default;
};
Counts CountsOf(const World& world) {
  const ObjectManager& m = world.objects;
  return {ListLength(m.physical), ListLength(m.parked), ListLength(*m.currentUpdate), ListLength(*m.currentDraw)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  static fuzzsupport::Drawing drawing({600, 0, 600});
  if (size < 1) return 0;
  const uint8_t sender = data[0] % 5;
  testsupport::RecordTable& creatures = setup.tables[int(ResourceTable::Creature)];
  for (int n = 0; n < kMostTemplates; ++n) creatures.slots[n] = nullptr;
  // The blocks outlive the world and its objects, which read their
  // templates to the end.
  std::vector<std::unique_ptr<KeptBlock>> blocks;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  NetOwnSlot = 1;
  static uint32_t run = 0;
  const uint32_t sequence = run++ % 0xFFFF + 1;
  uint32_t slot = 1;
  int16_t templateCount = 0;
  std::vector<ObjectHandle> handles;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> properties;
  // Makes an object of the template and checks that a refusal left nothing.
  const auto make = [&](int16_t id, const void* list, const int16_t* at, uint32_t mode, ObjectHandle h) {
    const Counts before = CountsOf(*world);
    GameObject* made = ObjectFactory_Create(id, list, at, nullptr, -1, mode, h);
    if (!made) {
      if (!(CountsOf(*world) == before)) std::abort();
      return;
    }
    if (!(made->flags & kFlagCreated)) std::abort();
    if (DynamicObject* o = made->AsDynamic()) handles.push_back(o->handle);
  };
  const uint8_t* p = data + 1;
  size_t left = size - 1;
  const SessionInfo session{sender};
  while (left >= 2) {
    const uint8_t tag = p[0];
    switch (tag % 4) {
      case 0: {  // a template; ghosts of it held by owners 2 and 3
        if (left < 3) {
          left = 0;
          break;
        }
        const size_t n = std::min<size_t>(p[1] | p[2] << 8, left - 3);
        std::vector<uint8_t> record(2 + n);
        const uint16_t typeWord = uint16_t(kTypes[tag / 4 % 14] - 1);
        std::memcpy(record.data(), &typeWord, 2);
        std::memcpy(record.data() + 2, p + 3, n);
        p += 3 + n, left -= 3 + n;
        if (templateCount == kMostTemplates) break;
        blocks.push_back(std::make_unique<KeptBlock>(record));
        creatures.slots[templateCount] = blocks.back()->bytes.get();
        const int16_t id = templateCount++;
        for (uint32_t owner : {2u, 3u}) {
          const int16_t at[3] = {int16_t(id * 300), 0, int16_t(owner * 500)};
          make(id, nullptr, at, kCreateGhost, (owner << 27) | (slot++ << 16) | sequence);
        }
        break;
      }
      case 1: {
        if (tag / 4 >= 40) {  // a class's network data, as a peer's record carries it
          const size_t n = std::min<size_t>(p[1] % 9, left - 2);
          const KeptBlock exact(std::vector<uint8_t>(p + 2, p + 2 + n));
          p += 2 + n, left -= 2 + n;
          if (handles.empty()) break;
          if (DynamicObject* o = GameObject_FromHandle(handles[size_t(tag / 4 - 40) % handles.size()]))
            o->ReadNetExtra(exact.bytes.get(), int32_t(n));
          break;
        }
        const size_t n = std::min<size_t>(p[1], left - 2);  // a property
        properties.emplace_back(16 + tag / 4 % 10, std::vector<uint8_t>(p + 2, p + 2 + n));
        p += 2 + n, left -= 2 + n;
        break;
      }
      case 2: {  // a level object
        p += 1, left -= 1;
        if (templateCount == 0 || handles.size() >= kMostObjects) break;
        blocks.push_back(std::make_unique<KeptBlock>(PropertyList(properties)));
        properties.clear();
        const int16_t k = int16_t(handles.size());
        const int16_t at[3] = {int16_t(100 + 150 * (k % 8)), 0, int16_t(200 + 220 * (k / 8))};
        make(int16_t(tag / 4 % templateCount), blocks.back()->bytes.get(), at, kCreateLocal, NoObjectHandle);
        break;
      }
      default: {  // an update record from the sender
        const size_t n = std::min<size_t>(p[1], left - 2);
        std::vector<uint8_t> payload(p + 2, p + 2 + n);
        p += 2 + n, left -= 2 + n;
        if (!(tag & 0x80) && n >= 4 && !handles.empty()) {
          const ObjectHandle h = handles[(tag / 4 % 32) % handles.size()];
          std::memcpy(payload.data(), &h, 4);
        }
        std::map<ObjectHandle, Snapshot> others;
        for (ObjectHandle h : handles)
          if (DynamicObject* o = GameObject_FromHandle(h); o && Handle_Owner(h) != sender) others[h] = Take(*o);
        const KeptBlock exact(payload);
        int32_t at = 0;
        while (at < int32_t(n)) {
          const int32_t used = ObjectUpdate_Read(exact.bytes.get() + at, int32_t(n) - at, session);
          if (used <= 0 || used > int32_t(n) - at) std::abort();
          at += used;
        }
        for (const auto& [h, was] : others) {
          DynamicObject* o = GameObject_FromHandle(h);
          if (!o || !(Take(*o) == was)) std::abort();
        }
        // Whatever the record made came under the sender's number, as a
        // ghost.
        for (ObjectListNode* node = world->objects.physical.First(); node; node = ObjectList_Next(node)) {
          DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
          if (!o || std::find(handles.begin(), handles.end(), o->handle) != handles.end()) continue;
          if (Handle_Owner(o->handle) != sender || sender == 1 || !(o->flags & kFlagGhost)) std::abort();
          handles.push_back(o->handle);
        }
        break;
      }
    }
  }
  for (int frame = 0; frame < 100; ++frame) {
    world->objects.Update(20000);
    drawing.Frame(*world);
  }
  world.reset();
  for (int n = 0; n < kMostTemplates; ++n) creatures.slots[n] = nullptr;
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
