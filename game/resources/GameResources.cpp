/*
 * Turns the Furniture, Map, Creature, Level and Surface sections into registered records, and owns
 * the one set of table objects that the registry points at. Map data is checked and rewritten in
 * place. Creature and Level share a relocatable loader that also notes each block's bounds in a
 * list, through which a bare record pointer can be traced back to its block. Install opens each
 * type's module before publishing the set, and reads the replaceable Creature module calls while
 * doing so, so a replacement must be in place by then.
 */
#include "game/resources/GameResources.h"

#include <utility>
#include <vector>

#include "game/landscape/Furniture.h"
#include "game/landscape/Map.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/model/ModelRender.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

// ---------------------------------------------------------------------------
// The game's loaders

FurnitureResourceType::FurnitureResourceType() : ModuleResourceType(Furniture_Open, Furniture_Close) {}

void* FurnitureResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return FixedRecords(*this, selector, count, file, 1024);
}

MapResourceType::MapResourceType() : ModuleResourceType(Map_Open, Map_Close) {}

// Maps back to back, each its fixed part and then its z lines' furniture
// lists. The lines' byte counts must be whole entries and, summed, stay
// inside the block; the keys of a line (x indices) must lie below 512 and
// rise. Every map is checked and set up before the first is registered.
void* MapResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = block_.Read(file, &size);
  CheckRecords("Map", count, 0, size);
  std::vector<uint8_t*> maps(static_cast<size_t>(count));
  uint64_t at = 0;
  for (int32_t n = 0; n < count; ++n) {
    // The offsets are 64-bit, so these sums cannot wrap before they are compared with the 32-bit
    // size.
    if (at + kLandscapeMapFixedBytes > size) Corrupt("Map", "map %d runs beyond the %u bytes", n, size);
    uint8_t* map = block + at;
    const ByteReader fixed(map, kLandscapeMapFixedBytes, kDataCorrupt, "Map");
    uint64_t lists = 0;
    for (int c = 0; c < kLandscapeMapColumns; ++c) {
      const uint16_t bytes = fixed.U16At(kLandscapeMapCounts + 2 * c);
      if (bytes % 4) Corrupt("Map", "map %d column %d holds %u bytes, not whole entries", n, c, bytes);
      lists += bytes;
    }
    if (at + kLandscapeMapFixedBytes + lists > size) {
      Corrupt("Map", "map %d's furniture lists run beyond the %u bytes", n, size);
    }
    const ByteReader whole(map, kLandscapeMapFixedBytes + lists, kDataCorrupt, "Map");
    // List positions count from the start of the map, not of the block, so the first list begins
    // right after the fixed part.
    uint64_t list = kLandscapeMapFixedBytes;
    for (int c = 0; c < kLandscapeMapColumns; ++c) {
      const uint16_t bytes = fixed.U16At(kLandscapeMapCounts + 2 * c);
      // Starting at -1 lets key 0 come first. The rise is strict, so keys 3, 7 pass and 3, 3 are
      // refused.
      int32_t previous = -1;
      for (uint32_t e = 0; e < bytes / 4u; ++e) {
        const uint16_t key = whole.U16At(list + 4 * e);
        if (key >= kLandscapeMapSize) Corrupt("Map", "map %d line %d holds key %u, past the grid", n, c, key);
        if (key <= previous) Corrupt("Map", "map %d line %d's keys do not rise at %u", n, c, key);
        previous = key;
      }
      // The byte count gives way to an entry count in the same field, so a map can go through this
      // loop only once. With byte counts 8, 0, 12 the lists start at 0, 8 and 8 past the fixed
      // part and the counts become 2, 0, 3. An empty line shares its start with the next one.
      StoreU32(map + kLandscapeMapLists + 4 * c, static_cast<uint32_t>(list));
      StoreU16(map + kLandscapeMapCounts + 2 * c, static_cast<uint16_t>(bytes / 4));
      list += bytes;
    }
    maps[n] = map;
    // By now list has passed the fixed part and every furniture list, so it is the full length of
    // this map and leads to the next.
    at += list;
  }
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, maps[n]);
  block_.Keep(block);
  return block;
}

void MapResourceType::Free(void* block, int32_t) { block_.Free(block); }

namespace {
// The kept relocatable blocks, built on first use.
std::vector<RecordBlock>& KeptBlocks() {
  static std::vector<RecordBlock> blocks;
  return blocks;
}
}  // namespace

// A null block is ignored. Keeping the same block twice makes two entries, and each drop removes
// one.
void GameResources_KeepRecordBlock(const void* block, uint32_t size) {
  if (block) KeptBlocks().push_back({static_cast<const uint8_t*>(block), size});
}

void GameResources_DropRecordBlock(const void* block) {
  auto& blocks = KeptBlocks();
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].block == block) {
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// The record may lie anywhere inside its block, but the end is exclusive: a block of 32 bytes
// matches offsets 0 to 31. The result is a copy, yet its pointer is good only until the block is
// freed.
RecordBlock GameResources_BlockOf(const void* record) {
  const auto* p = static_cast<const uint8_t*>(record);
  for (const RecordBlock& b : KeptBlocks())
    if (p >= b.block && p < b.block + b.size) return b;
  return {nullptr, 0};
}

void* CreatureResourceType_LoadBlock(ResourceType& type, OverlaySelector selector, int32_t count, File* file) {
  // Tested before the cast to size_t below, where -1 would turn into an enormous allocation size.
  if (count < 0) Corrupt(type.GetName(), "negative record count %d", count);
  auto** entries = static_cast<void**>(Memory_AllocOrThrow(sizeof(void*) * size_t(count)));
  uint32_t size = 0;
  void* block = RelocatableBlock_Read(entries, count, file, &size);
  for (int32_t n = 0; n < count; ++n) type.SetRecord(selector, n, entries[n]);
  // The entry array is only scratch space: its pointers are in the type's table now, and the
  // records themselves live in the block.
  Memory_FreeTracked(entries);
  GameResources_KeepRecordBlock(block, size);
  return block;
}

namespace {

// The close that goes with the module the Creature type opened.
using ModuleClose = void (*)();
constinit ModuleClose OpenedCreatureClose = nullptr;

Status OpenCreatureModule() {
  // Open and close are copied as a pair, so a registration that changes the global afterwards
  // cannot match one module's open with another's close.
  const CreatureModuleCalls calls = GameResources_CreatureModule;
  if (Status s = calls.open()) return s;
  // Recorded only after a successful open. After a failure the close stays null and
  // CloseCreatureModule does nothing.
  OpenedCreatureClose = calls.close;
  return nullptr;
}

void CloseCreatureModule() {
  // The pointer is cleared before the call, so a second close finds null and does nothing.
  if (const ModuleClose close = std::exchange(OpenedCreatureClose, nullptr)) close();
}

}  // namespace

// Constant initialization puts these defaults in place before any dynamic initializer runs, so
// they cannot overwrite a registration made during startup.
constinit CreatureModuleCalls GameResources_CreatureModule = {CreatureRecordModule_Open, CreatureRecordModule_Close};

// The wrappers are passed instead of the current module's functions, so the choice is read when
// the type opens, not when it is constructed.
CreatureResourceType::CreatureResourceType() : ModuleResourceType(OpenCreatureModule, CloseCreatureModule) {}
void* CreatureResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return CreatureResourceType_LoadBlock(*this, selector, count, file);
}
void CreatureResourceType::Free(void* block, int32_t count) {
  // Dropped before the memory is freed, so GameResources_BlockOf cannot match a record against a
  // block that is already gone.
  GameResources_DropRecordBlock(block);
  FreeBlock(block, count);
}

LevelResourceType::LevelResourceType() : ModuleResourceType(LevelResourceModule_Open, LevelResourceModule_Close) {}
void* LevelResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return CreatureResourceType_LoadBlock(*this, selector, count, file);
}
void LevelResourceType::Free(void* block, int32_t count) {
  GameResources_DropRecordBlock(block);
  FreeBlock(block, count);
}

SurfaceResourceType::SurfaceResourceType()
    : ModuleResourceType(SurfaceResourceModule_Open, SurfaceResourceModule_Close) {}

void* SurfaceResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  return FixedRecords(*this, selector, count, file, 20);
}

// The Creature type's module while no creature room has registered its own:
// it does no work of its own and brings the model renderer that the
// templates' objects draw with.
DEFINE_MODULE(CreatureRecordModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close}, {ModelRenderModule_Open, ModelRenderModule_Close})
DEFINE_MODULE(LevelResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
DEFINE_MODULE(SurfaceResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})

// ---------------------------------------------------------------------------
// The registry: the table objects in the order the files store their
// sections, built Text first and destroyed Surface first.

namespace {

struct GameTables {
  TextResourceType text;
  PositionResourceType position;
  NumberResourceType number;
  GraphicResourceType graphic;
  FontResourceType font;
  DisplayResourceType display;
  ShadeResourceType shade;
  ColourResourceType colour;
  ShapeResourceType shape;
  SoundFXResourceType soundFX;
  TableResourceType table;
  FurnitureResourceType furniture;
  MapResourceType map;
  CreatureResourceType creature;
  LevelResourceType level;
  SurfaceResourceType surface;

  // Declared last because it holds the addresses of the members above. Those addresses point into
  // this very object, so a copied GameTables would still refer to the original's tables.
  ResourceTypeList list{kResourceTypeCount,
                        {&text, &position, &number, &graphic, &font, &display, &shade, &colour, &shape, &soundFX,
                         &table, &furniture, &map, &creature, &level, &surface}};
};

constinit GameTables* Tables = nullptr;

}  // namespace

Status GameResources_Install() {
  if (!Tables) {
    auto* tables = new GameTables;
    for (ResourceType* type : tables->list.types) {
      // The cast is unchecked: every type in the list must derive from ModuleResourceType.
      if (Status s = static_cast<ModuleResourceType*>(type)->Open()) {
        // Tables is still null here, so a later Install builds and opens a fresh set.
        delete tables;
        return s;
      }
    }
    Tables = tables;
  }
  // Reached on repeat calls too, which build nothing and only make the existing list current
  // again.
  ResourceType_SetRegistry(&Tables->list);
  return nullptr;
}

void GameResources_Remove() {
  if (!Tables) return;
  // Done while the list still exists, so the registry is never left pointing at deleted tables. A
  // registry that someone else installed stays in place.
  if (ResourceTypeRegistry == &Tables->list) ResourceType_SetRegistry(nullptr);
  delete Tables;
  Tables = nullptr;
}
