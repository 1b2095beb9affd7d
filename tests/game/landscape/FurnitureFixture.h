// The landscape fixture with furniture: pieces placed on grid vertices of
// the flat map, the kinds of Furniture record 0 and their shapes, and the
// furniture's call logs emptied.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "LandscapeFixture.h"
#include "game/landscape/Furniture.h"
#include "game/machines/Pickup.h"
#include "game/objects/Particle.h"
#include "game/sound/SoundEffect.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/resources/ResourceLoaders.h"

namespace landscapetest {

class FurnitureTest : public LandscapeTest {
 protected:
  FurnitureTest() {
    // The furniture's sounds as SoundFX records; what plays is read back
    // from the one-shot sound effects by record.
    for (int32_t id : {6, 11, 12}) Table(ResourceTable::SoundFX).Put(id, std::vector<uint8_t>(sizeof(SoundSample), 0));
    SoundEffect_DestroyAll();
    // The pickups' template: a pickup that keeps its kind's graphic.
    databuilder::ObjectTemplateData pickup;
    pickup.typeMinusOne = kPickupType - 1;
    pickup.lists = 1;
    PutTemplate(kPickupTemplate, pickup);
    savedSeed = RandomSeed;
    // Edit brackets end in fine cells.
    savedDetail = Settings_Word(kSettingDetailLevel);
    Settings_Word(kSettingDetailLevel) = 1;
  }
  ~FurnitureTest() override {
    FurnitureAction_StopAll();
    SoundEffect_DestroyAll();
    NetSessionActive = 0;
    RandomSeed = savedSeed;
    Settings_Word(kSettingDetailLevel) = savedDetail;
  }

  // The live particles of the class.
  template <class P>
  size_t ParticlesOf() {
    size_t n = 0;
    for (Particle* p : objecttest::Particles(world->particles)) n += dynamic_cast<P*>(p) != nullptr;
    return n;
  }

  // The pickups in the world, in the order they were made.
  std::vector<Pickup*> Pickups() { return objecttest::OwnersOf<Pickup>(*Objects().currentDraw); }

  struct Piece {
    uint32_t i, j;
    uint8_t state, kind;
  };
  // Kind k of Furniture record 0: its shape and reaction.
  void Kinds(const std::map<uint8_t, FurnitureKind>& kinds) {
    std::vector<databuilder::FurnitureKind> record(256);
    for (const auto& [k, v] : kinds) record[k] = {v.shape, v.reaction};
    Table(ResourceTable::Furniture).Put(0, databuilder::FurnitureKindRecord(record));
  }
  // The map's pieces, replacing any before; every other vertex keeps its
  // height and loses its furniture bit.
  void Pieces(const std::vector<Piece>& pieces) {
    std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
    map.resize(kLandscapeMapFixedBytes);
    for (uint32_t v = 0; v < 512 * 512; ++v) map[kLandscapeMapCells + 2 * v + 1] &= ~0x04;
    std::vector<std::vector<Piece>> lines(512);
    for (const Piece& p : pieces) lines[p.j].push_back(p);
    for (int j = 0; j < 512; ++j) {
      auto& line = lines[j];
      std::sort(line.begin(), line.end(), [](const Piece& a, const Piece& b) { return a.i < b.i; });
      const auto count = static_cast<uint16_t>(line.size());
      const auto at = static_cast<uint32_t>(map.size());
      std::memcpy(map.data() + kLandscapeMapCounts + 2 * j, &count, 2);
      std::memcpy(map.data() + kLandscapeMapLists + 4 * j, &at, 4);
      for (const Piece& p : line) {
        map.insert(map.end(), {uint8_t(p.i), uint8_t(p.i >> 8), p.state, p.kind});
        map[kLandscapeMapCells + 2 * ((p.i << 9) + p.j) + 1] |= 0x04;
      }
    }
    Table(ResourceTable::Map).Put(0, map);
  }
  uint8_t* Entry(uint32_t i, uint32_t j) { return Landscape_FindFurniture(Map(), i, j); }
  static int32_t Actions() {
    int32_t n = 0;
    for (ObjectListNode* node = FurnitureActions.First(); node; node = ObjectList_Next(node))
      n += node->owner != nullptr;
    return n;
  }
  static std::vector<uint32_t> Sounds() {
    std::vector<uint32_t> s;
    for (SoundEffect* e = SoundEffect_First(); e; e = e->next) {
      uint32_t id = 0xFFFFFFFF;
      for (uint32_t n : {6u, 11u, 12u})
        if (e->sample == Resource_Entry(ResourceTable::SoundFX, int32_t(n))) id = n;
      s.push_back(id);
    }
    return s;
  }
  // Runs the actions for the time in steps of 20 ms.
  static void Run(int32_t microseconds) {
    for (int32_t t = 0; t < microseconds; t += 20000) FurnitureAction_UpdateAll(20000);
  }

  uint32_t savedSeed = 0;
  int32_t savedDetail = 0;
};

}  // namespace landscapetest
