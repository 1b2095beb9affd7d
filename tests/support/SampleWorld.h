// Tests that stand on the sample data set as the builder writes it: the set
// in a temporary folder, the game's resource types, the preload and
// handle-table modules and a current World; and the level start's walk that
// makes Level record 0's objects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/landscape/Landscape.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/objects/ParticlePool.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "support/TestSupport.h"

namespace testsupport {

class SampleWorldTest : public TempFolderTest {
 protected:
  void SetUp() override {
    // Each test draws the kit's random sequence and the particles' cycle of
    // directions from their start, whichever tests ran before it in the
    // process: both outlive every world.
    RandomSeed = 0;
    ParticleDirectionCounter = 0;
    ASSERT_EQ(GameResources_Install(), nullptr);
    folder = temp.Path().string();
    AppDataDirectory = folder.c_str();
    databuilder::WriteSampleSet(temp.Path());
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(ObjtableModule_Open(), 0);
    world = new World;
    world->MakeCurrent();
  }
  void TearDown() override {
    delete world;
    world = nullptr;
    ObjtableModule_Close();
    PreloadModule_Close();
    AppDataDirectory = "";
    LandscapeCellSize = 256, LandscapeCellMask = 255;
  }

  std::string folder;
  World* world = nullptr;
};

// Makes every object of Level record 0 at its place over the ground, turned
// as its record says, as the level start does; returns those made.
inline std::vector<GameObject*> MakeSampleLevelObjects() {
  std::vector<GameObject*> made;
  const void* level = Resource_Entry(ResourceTable::Level, 0);
  const RecordBlock where = GameResources_BlockOf(level);
  EXPECT_NE(where.block, nullptr);
  if (!where.block) return made;
  ByteReader block(where.block, where.size, kDataCorrupt, "Level");
  const size_t at = size_t(static_cast<const uint8_t*>(level) - where.block);
  ByteReader record = block.At(at, 64);
  record.Seek(56);
  const uint32_t count = record.U32();
  ByteReader pointers = block.At(at + 60, 4 * count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t word = pointers.U32();
    ByteReader o = block.At(word - 1, 16);
    const uint32_t id = o.U32();
    const int16_t x = o.I16(), height = o.I16(), z = o.I16();
    const int16_t w10 = o.I16(), w12 = o.I16(), w14 = o.I16();
    const int16_t position[3] = {x, static_cast<int16_t>(height + Landscape_GetHeight(Landscape_CurrentMap(), x, z)),
                                 z};
    const int16_t angles[3] = {w14, w10, w12};
    GameObject* object = ObjectFactory_Create(static_cast<int16_t>(id), where.block + (word - 1) + 16, position, angles,
                                              static_cast<int16_t>(i), kCreateLocal, NoObjectHandle);
    if (object) made.push_back(object);
  }
  return made;
}

}  // namespace testsupport
