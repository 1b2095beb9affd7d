// The game's sixteen resource types: one table object of each, listed in the
// registry in the order the preload file and every overlay file store their
// sections. The game's start builds them and opens the modules their
// records need; nothing of them exists before it.
#pragma once

#include <cstdint>

#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

// u32 size, then 1024-byte furniture records.
RESOURCE_TYPE(FurnitureResourceType, "Furniture");
// u32 size, then landscape maps with their column furniture lists. The
// block of the map freed last is read into again by the next level's.
class MapResourceType : public ModuleResourceType {
 public:
  MapResourceType();
  const char* GetName() const override { return "Map"; }
  void* Load(OverlaySelector selector, int32_t count, File* file) override;
  void Free(void* block, int32_t count) override;

 private:
  resourcesection::ReusedBlock block_;
};
// Relocatable blocks of object templates and of level records.
RESOURCE_TYPE_WITH_FREE(CreatureResourceType, "Creature");
RESOURCE_TYPE_WITH_FREE(LevelResourceType, "Level");
// u32 size, then 20-byte surface records.
RESOURCE_TYPE(SurfaceResourceType, "Surface");

// Builds the game's sixteen table objects, when they are not built yet, and
// opens the modules their records need in registry order (Text first); then
// makes them the registry in use (again, after a test installed its own).
// A module that fails to open has been reported by the module system; the
// tables built so far go again and its failure is returned.
Status GameResources_Install();
// Closes the tables' modules (Surface first) and lets the tables go; the
// registry in use is cleared when it was the game's.
void GameResources_Remove();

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

// The module the Creature type opens: the creature room's herd creature
// module, put here by the creature room's registration before the tables
// are installed; until then (a world without creatures) one that opens only
// memory, the catch frames and the model renderer. The close of the module
// the type opened is the one it calls.
struct CreatureModuleCalls {
  Status (*open)();
  void (*close)();
};
extern CreatureModuleCalls GameResources_CreatureModule;

// The modules the Level and Surface types open, and the Creature type's
// until the creature room registers its own.
DECLARE_MODULE(CreatureRecordModule);
DECLARE_MODULE(LevelResourceModule);
DECLARE_MODULE(SurfaceResourceModule);
