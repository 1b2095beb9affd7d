// The object fixture with map, level, furniture and shape records written
// by hand, for the landscape's tests.
#pragma once

#include "game/resources/GameResources.h"

#include <cstring>
#include <vector>

#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "tests/game/objects/ObjectFixture.h"

namespace landscapetest {

class LandscapeTest : public objecttest::ObjectTest {
 protected:
  LandscapeTest() {
    SetCellSize(128);
    LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    PutFlatMap(0, -10);
    PutLevel(0);
  }
  ~LandscapeTest() override {
    if (keptLevel) GameResources_DropRecordBlock(keptLevel);
    SetCellSize(256);
    LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    MaxFurnitureRadius = 0;
  }

  const uint8_t* keptLevel = nullptr;

  static void SetCellSize(int32_t size) { LandscapeCellSize = size, LandscapeCellMask = size - 1; }

  uint8_t* Map() { return Table(ResourceTable::Map).Record(0).data(); }
  // Height byte h, corner type t of vertex (i, j); the other bits are kept.
  void Vertex(uint32_t i, uint32_t j, int8_t h, uint16_t type = 0) {
    const uint16_t cell = LandscapeMap_Vertex(Map(), i, j);
    LandscapeMap_SetVertex(Map(), i, j, static_cast<uint16_t>((cell & 0xFC00) | (type << 8) | static_cast<uint8_t>(h)));
  }
  void Split(uint32_t i, uint32_t j, bool on) {
    const uint16_t cell = LandscapeMap_Vertex(Map(), i, j);
    LandscapeMap_SetVertex(Map(), i, j, static_cast<uint16_t>(on ? cell | kMapCellSplit : cell & ~kMapCellSplit));
  }
  bool SplitOf(uint32_t i, uint32_t j) { return LandscapeMap_Vertex(Map(), i, j) & kMapCellSplit; }
  // Level record 0 with its flag word.
  void PutLevel(uint32_t flags) {
    std::vector<uint8_t> level(64, 0);
    std::memcpy(level.data() + 4, &flags, 4);
    // The level controller reads a record inside its kept block.
    if (keptLevel) GameResources_DropRecordBlock(keptLevel);
    Table(ResourceTable::Level).Put(0, std::move(level));
    keptLevel = Table(ResourceTable::Level).Record(0).data();
    GameResources_KeepRecordBlock(keptLevel, 64);
  }
  void SetSun(int32_t x, int32_t y, int32_t z) {
    const int32_t sun[3] = {x, y, z};
    std::memcpy(Map() + kLandscapeMapSun, sun, 12);
  }
};

}  // namespace landscapetest
