// The game's sixteen resource types: one static table object of each,
// listed in the registry in the order the preload file and every overlay
// file store their sections. Constructing them, before the game's entry
// runs, opens the modules their records need.
#pragma once

#include <cstdint>

#include "kit/core/ResourceLoaders.h"

// u32 size, then 1024-byte furniture records.
RESOURCE_TYPE(FurnitureResourceType, "Furniture");
// u32 size, then landscape maps with their column furniture lists.
RESOURCE_TYPE(MapResourceType, "Map");
// Relocatable blocks of object templates and of level records.
RESOURCE_TYPE(CreatureResourceType, "Creature");
RESOURCE_TYPE(LevelResourceType, "Level");
// u32 size, then 20-byte surface records.
RESOURCE_TYPE(SurfaceResourceType, "Surface");


extern TextResourceType TextResources;
extern PositionResourceType PositionResources;
extern NumberResourceType NumberResources;
extern GraphicResourceType GraphicResources;
extern FontResourceType FontResources;
extern DisplayResourceType DisplayResources;
extern ShadeResourceType ShadeResources;
extern ColourResourceType ColourResources;
extern ShapeResourceType ShapeResources;
extern SoundFXResourceType SoundFXResources;
extern TableResourceType TableResources;
extern FurnitureResourceType FurnitureResources;
extern MapResourceType MapResources;
extern CreatureResourceType CreatureResources;
extern LevelResourceType LevelResources;
extern SurfaceResourceType SurfaceResources;

extern const ResourceTypeList GameResourceTypes;

// Makes the game's tables the registry in use (again, after a test
// installed its own).
void GameResources_Install();

// The relocatable loader of Creature and Level: record n is entry n. Each
// loaded block is kept with its size until it is freed, so that templates
// and level records are read inside their block.
void* CreatureResourceType_LoadBlock(ResourceType& type, OverlaySelector selector, int32_t count, File* file);

// The kept block a Creature or Level record lies in; {null, 0} for a record
// of no kept block.
struct RecordBlock {
  const uint8_t* block;
  uint32_t size;
};
RecordBlock GameResources_BlockOf(const void* record);
// Keeps and drops a block (the loader's, or a test's own records).
void GameResources_KeepRecordBlock(const void* block, uint32_t size);
void GameResources_DropRecordBlock(const void* block);

DECLARE_MODULE(LevelResourceModule);
DECLARE_MODULE(SurfaceResourceModule);
