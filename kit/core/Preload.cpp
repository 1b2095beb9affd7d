#include "kit/core/Preload.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "platform/File.h"

int8_t OverlayDisplayVariant = 0;
int8_t OverlayLanguageVariant = 0;
OverlayLeaf** OverlayIndex = nullptr;
int32_t OverlayCount = 0;
InclusiveOverlayGroup* OverlayRoot = nullptr;

namespace {

// Deeper trees than this are taken for damage; real trees are a few levels.
constexpr int kMaxTreeDepth = 64;
// No preload or overlay file of the game comes near this (the largest map's
// overlay is well under a megabyte); a larger one is refused at its open.
constexpr uint64_t kDataFileMax = 256ull << 20;

[[noreturn]] void RaiseText(StatusCode code, const char* prefix, const char* format, va_list args) {
  char detail[200];
  std::vsnprintf(detail, sizeof detail, format, args);
  char text[256];
  std::snprintf(text, sizeof text, "%s: %s", prefix, detail);
  Status_Throw(Status_MakeText(code, text));
  __builtin_unreachable();
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void PreloadCorrupt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RaiseText(kPreloadCorrupt, "Preload resource file missing or corrupt", format, args);
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void DataCorrupt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RaiseText(kDataCorrupt, "Data file corrupted", format, args);
}

// A short read or a damaged record names the file it was in, and the type
// being read, so that a person knows which file to replace.
template <class Block>
void NamingTheFile(const std::string& file, const ResourceType* type, Block&& block) {
  Status s = Catch_Try(block);
  if (!s) return;
  if (s->Code() != kFileReadFailed && s->Code() != kDataCorrupt) Status_Throw(s);
  const auto* text = dynamic_cast<const TextStatus*>(s);
  std::string named = text ? text->Text() : "";
  const std::string mapped = platform::MapPath(file.c_str());
  named += " in " + (mapped.empty() ? file : mapped);
  if (type) named += std::string(" (") + type->GetName() + ")";
  const StatusCode code = s->Code();
  Status_Release(s);
  Status_Throw(Status_MakeText(code, named.c_str()));
}

struct FileCloser {
  File* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

void ReadBytes(File* file, void* buffer, uint32_t count) { Status_Throw(File_Read(buffer, file, count)); }

// Words of the preload file: a short read is the file's own failure.
ByteReader ReadWord(File* file, uint8_t* bytes, uint32_t count) {
  ReadBytes(file, bytes, count);
  return ByteReader(bytes, count, kPreloadCorrupt, "preload.dat");
}

int8_t ReadI8(File* file) {
  uint8_t b[1];
  return ReadWord(file, b, 1).I8();
}

uint16_t ReadU16(File* file) {
  uint8_t b[2];
  return ReadWord(file, b, 2).U16();
}

void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t ReadU32(File* file) {
  uint8_t b[4];
  return ReadWord(file, b, 4).U32();
}

// A size read from the file that the rest of the file cannot hold is a
// truncated file: say so before allocating for it.
void CheckBytesLeft(File* file, uint64_t bytes) {
  if (bytes > File_BytesLeft(file)) Status_Throw(Status_MakeText(kFileReadFailed, "unexpected end of file"));
}

ResourceType* TypeAt(int t) { return Resource_Table(static_cast<ResourceTable>(t)); }

const char* const kVariantNames[4] = {"base", "display", "language", "display and language"};

void ReadRanges(File* file, OverlayRanges& r, int32_t id, int variant, int type) {
  r.recordCount = ReadU16(file);
  r.rangeCount = ReadU16(file);
  r.ranges.resize(r.rangeCount);
  for (OverlayRange& range : r.ranges) {
    range.first = ReadU16(file);
    range.slotBase = static_cast<int16_t>(ReadU16(file));
  }
  if (r.recordCount == 0) return;
  const char* what = kVariantNames[variant];
  const char* name = TypeAt(type)->GetName();
  if (r.rangeCount == 0) PreloadCorrupt("overlay %d (%s) has %s records but no range", id, what, name);
  const int64_t slots = TypeAt(type)->slotCount;
  for (size_t i = 0; i < r.ranges.size(); ++i) {
    if (i > 0 && r.ranges[i].first <= r.ranges[i - 1].first) {
      PreloadCorrupt("overlay %d (%s): %s ranges do not ascend", id, what, name);
    }
    // The record numbers this range places: from its first (0 for range 0)
    // to before the next range's first, within the file's records.
    const int64_t low = i == 0 ? 0 : r.ranges[i].first;
    const int64_t high =
        (i + 1 < r.ranges.size() ? std::min<int64_t>(r.ranges[i + 1].first, r.recordCount) : r.recordCount) - 1;
    if (low > high) continue;
    if (r.ranges[i].slotBase + low < 0 || r.ranges[i].slotBase + high >= slots) {
      PreloadCorrupt("overlay %d (%s): %s records %lld to %lld go outside the %lld slots", id, what, name,
                     static_cast<long long>(low), static_cast<long long>(high), static_cast<long long>(slots));
    }
  }
}

void ReadNode(File* file, OverlayGroup* parent, int depth);

void ReadChildren(File* file, OverlayGroup* group, int depth) {
  if (depth > kMaxTreeDepth) PreloadCorrupt("overlay tree nested deeper than %d", kMaxTreeDepth);
  const int8_t count = ReadI8(file);
  if (count < 0) PreloadCorrupt("negative child count %d", count);
  group->children.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ReadNode(file, group, depth);
}

// Each node joins its parent before anything below it is read, so that a
// failure part way leaves one tree to destroy and no index entry dangling.
void ReadNode(File* file, OverlayGroup* parent, int depth) {
  const int8_t kind = ReadI8(file);
  if (kind == 0) {
    const int8_t id = ReadI8(file);
    if (id < 0 || id >= OverlayCount) PreloadCorrupt("overlay id %d outside 0 to %d", id, OverlayCount - 1);
    if (OverlayIndex[id]) PreloadCorrupt("overlay %d listed twice", id);
    auto leaf = std::make_unique<OverlayLeaf>(id);
    for (int v = 0; v < 4; ++v) {
      for (int t = 0; t < kResourceTypeCount; ++t) ReadRanges(file, leaf->ranges[v][t], id, v, t);
    }
    leaf->parent = parent;
    OverlayIndex[id] = leaf.get();
    parent->children.push_back(std::move(leaf));
  } else if (kind == 1 || kind == 2) {
    std::unique_ptr<OverlayGroup> group;
    if (kind == 1) {
      group = std::make_unique<ExclusiveOverlayGroup>();
    } else {
      group = std::make_unique<InclusiveOverlayGroup>();
    }
    group->parent = parent;
    OverlayGroup* added = group.get();
    parent->children.push_back(std::move(group));
    ReadChildren(file, added, depth + 1);
  } else {
    PreloadCorrupt("unknown overlay node kind %d", kind);
  }
}

std::string DataPath(const char* name) {
  std::string path = AppDataDirectory ? AppDataDirectory : ".";
  path += '\\';
  path += name;
  return path;
}

void DestroyTree() {
  if (OverlayRoot) {
    if (OverlayRoot->loaded) {
      OverlayRoot->Unload();
      OverlayRoot->loaded = 0;
    }
    // Whatever a failed load left behind is released too, so that nothing
    // stays registered into freed memory.
    for (int32_t id = 0; id < OverlayCount; ++id) {
      if (OverlayIndex[id] && OverlayIndex[id]->HoldsBlocks()) OverlayIndex[id]->Unload();
    }
  }
  delete OverlayRoot;
  OverlayRoot = nullptr;
  delete[] OverlayIndex;
  OverlayIndex = nullptr;
  OverlayCount = 0;
}

void ReadPreloadRecords(File* file);

void ReadPreloadFile() {
  if (!ResourceTypeRegistry || ResourceTypeRegistry->count != kResourceTypeCount) {
    PreloadCorrupt("no resource types to read into");
  }
  File* file = nullptr;
  const std::string path = DataPath("preload.dat");
  Status_Throw(File_Open(&file, path.c_str(), 0, kDataFileMax));
  FileCloser closer{file};
  NamingTheFile(path, nullptr, [file] { ReadPreloadRecords(file); });
}

void ReadPreloadRecords(File* file) {
  OverlayDisplayVariant = ReadI8(file);
  OverlayLanguageVariant = ReadI8(file);
  uint16_t slotCounts[kResourceTypeCount];
  for (uint16_t& count : slotCounts) count = ReadU16(file);
  for (int t = 0; t < kResourceTypeCount; ++t) TypeAt(t)->GrowSlots(slotCounts[t]);
  for (int t = 0; t < kResourceTypeCount; ++t) TypeAt(t)->Preload(file);

  const int8_t overlayCount = ReadI8(file);
  if (overlayCount < 0) PreloadCorrupt("negative overlay count %d", overlayCount);
  // Ids are sparse: an entry without a leaf stays null.
  OverlayCount = overlayCount;
  OverlayIndex = new OverlayLeaf*[static_cast<size_t>(overlayCount) + 1]();
  OverlayRoot = new InclusiveOverlayGroup();
  ReadChildren(file, OverlayRoot, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Leaves

void OverlayLeaf::LoadVariantFile(int variant) {
  bool any = false;
  for (const OverlayRanges& r : ranges[variant]) any = any || r.recordCount != 0;
  if (!any) return;

  char name[64];
  switch (variant) {
    case 0:
      std::snprintf(name, sizeof name, "overlay\\%d.ovl", id);
      break;
    case 1:
      std::snprintf(name, sizeof name, "overlay\\%dd%d.ovl", id, OverlayDisplayVariant);
      break;
    case 2:
      std::snprintf(name, sizeof name, "overlay\\%dl%d.ovl", id, OverlayLanguageVariant);
      break;
    default:
      std::snprintf(name, sizeof name, "overlay\\%dd%dl%d.ovl", id, OverlayDisplayVariant, OverlayLanguageVariant);
      break;
  }
  File* file = nullptr;
  const std::string path = DataPath(name);
  Status_Throw(File_Open(&file, path.c_str(), 0, kDataFileMax));
  FileCloser closer{file};

  int t = 0;
  try {
    for (; t < kResourceTypeCount; ++t) {
      const int32_t count = ranges[variant][t].recordCount;
      if (count == 0) continue;
      NamingTheFile(path, TypeAt(t), [&] { blocks[variant][t] = TypeAt(t)->Load(id * 4 + variant, count, file); });
      blockLoaded[variant][t] = true;
    }
  } catch (...) {
    // The failing loader has freed its block, but records it registered
    // before failing would point into it.
    if (t < kResourceTypeCount) {
      for (int32_t n = 0; n < ranges[variant][t].recordCount; ++n) TypeAt(t)->SetRecord(id * 4 + variant, n, nullptr);
    }
    UnloadVariant(variant);
    throw;
  }
}

void OverlayLeaf::UnloadVariant(int variant) {
  for (int t = 0; t < kResourceTypeCount; ++t) {
    if (!blockLoaded[variant][t]) continue;
    const int32_t count = ranges[variant][t].recordCount;
    // Slots are cleared before the memory they point into goes.
    for (int32_t n = 0; n < count; ++n) TypeAt(t)->SetRecord(id * 4 + variant, n, nullptr);
    void* block = blocks[variant][t];
    blocks[variant][t] = nullptr;
    blockLoaded[variant][t] = false;
    TypeAt(t)->Free(block, count);
  }
}

bool OverlayLeaf::HoldsBlocks() const {
  for (const auto& variant : blockLoaded) {
    for (bool held : variant) {
      if (held) return true;
    }
  }
  return false;
}

void OverlayLeaf::Load() {
  int v = 0;
  try {
    for (; v < 4; ++v) LoadVariantFile(v);
  } catch (...) {
    while (--v >= 0) UnloadVariant(v);
    throw;
  }
}

void OverlayLeaf::Unload() {
  for (int v = 0; v < 4; ++v) UnloadVariant(v);
}

void OverlayLeaf::OnDisplayVariantChanged() {
  UnloadVariant(1);
  LoadVariantFile(1);
}

void OverlayLeaf::OnLanguageVariantChanged() {
  UnloadVariant(2);
  LoadVariantFile(2);
}

void OverlayLeaf::OnVariantsChanged() {
  UnloadVariant(3);
  LoadVariantFile(3);
}

// ---------------------------------------------------------------------------
// Groups

namespace {

// Loads the children of group that are not loaded, except skip; on failure
// unloads again those this call loaded, so no group ends up unmarked with
// resident children.
void LoadOtherChildren(OverlayGroup* group, OverlayNode* skip) {
  std::vector<OverlayNode*> done;
  try {
    for (auto& child : group->children) {
      if (child.get() == skip || child->loaded) continue;
      child->Load();
      child->loaded = 1;
      done.push_back(child.get());
    }
  } catch (...) {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      (*it)->Unload();
      (*it)->loaded = 0;
    }
    throw;
  }
}

}  // namespace

void OverlayGroup::Unload() {
  for (auto& child : children) {
    if (!child->loaded) continue;
    child->Unload();
    child->loaded = 0;
  }
}

void ExclusiveOverlayGroup::Load() {
  if (children.empty() || children[0]->loaded) return;
  children[0]->Load();
  children[0]->loaded = 1;
}

void ExclusiveOverlayGroup::OnChildLoading(OverlayNode* child) {
  if (loaded) {
    for (auto& other : children) {
      if (other.get() == child || !other->loaded) continue;
      other->Unload();
      other->loaded = 0;
    }
    return;
  }
  if (parent) parent->OnChildLoading(this);
  loaded = 1;
}

void InclusiveOverlayGroup::Load() { LoadOtherChildren(this, nullptr); }

void InclusiveOverlayGroup::OnChildLoading(OverlayNode* child) {
  if (parent) parent->OnChildLoading(this);
  LoadOtherChildren(this, child);
  loaded = 1;
}

// ---------------------------------------------------------------------------
// The module

const OverlayRanges* Preload_FindRanges(OverlaySelector selector, int32_t tableIndex) {
  const int32_t id = selector >> 2;
  if (!OverlayIndex || id < 0 || id >= OverlayCount || !OverlayIndex[id]) return nullptr;
  if (tableIndex < 0 || tableIndex >= kResourceTypeCount) return nullptr;
  return &OverlayIndex[id]->ranges[selector & 3][tableIndex];
}

Status Preload_Init() {
  OverlayDisplayVariant = 0;
  OverlayLanguageVariant = 0;
  Status status = Catch_Try([] {
    ReadPreloadFile();
    OverlayRoot->Load();
    OverlayRoot->loaded = 1;
  });
  // A failed open leaves nothing behind: the module stays closed.
  if (status) DestroyTree();
  return status;
}

void Preload_Shutdown() { DestroyTree(); }

void Preload_LoadOverlay(int32_t id) {
  if (!OverlayIndex || id < 0 || id >= OverlayCount || !OverlayIndex[id]) {
    PreloadCorrupt("no overlay %d", id);
  }
  OverlayLeaf* leaf = OverlayIndex[id];
  if (leaf->parent) leaf->parent->OnChildLoading(leaf);
  if (!leaf->loaded) {
    leaf->Load();
    leaf->loaded = 1;
  }
}

namespace {

// The resident leaves in the order the groups forward a variant change to
// them: children in order, through loaded groups only.
void CollectLoadedLeaves(OverlayGroup* group, std::vector<OverlayLeaf*>& leaves) {
  for (auto& child : group->children) {
    if (!child->loaded) continue;
    if (auto* leaf = dynamic_cast<OverlayLeaf*>(child.get())) {
      leaves.push_back(leaf);
    } else {
      CollectLoadedLeaves(static_cast<OverlayGroup*>(child.get()), leaves);
    }
  }
}

}  // namespace

// The variants are stored before anything is read, so a file that fails to
// reload does not stop the others: had they kept the old variants, a retry
// with an unchanged language would never read their language files again.
// Each reload runs in its own guarded block (one level deep, whatever the
// tree's depth) and the first failure is raised once all have run.
void Preload_SetVariants(int32_t displayVariant, int32_t languageVariant) {
  const int8_t oldDisplay = OverlayDisplayVariant;
  const int8_t oldLanguage = OverlayLanguageVariant;
  OverlayDisplayVariant = static_cast<int8_t>(displayVariant);
  OverlayLanguageVariant = static_cast<int8_t>(languageVariant);
  const bool displayChanged = OverlayDisplayVariant != oldDisplay;
  const bool languageChanged = OverlayLanguageVariant != oldLanguage;
  if (!OverlayRoot || !OverlayRoot->loaded || !(displayChanged || languageChanged)) return;
  std::vector<OverlayLeaf*> leaves;
  CollectLoadedLeaves(OverlayRoot, leaves);
  Status first = nullptr;
  const auto reload = [&](void (OverlayLeaf::*change)()) {
    for (OverlayLeaf* leaf : leaves) {
      Status s = Catch_Try([&] { (leaf->*change)(); });
      if (!s) continue;
      if (first) {
        Status_Release(s);
      } else {
        first = s;
      }
    }
  };
  if (displayChanged) reload(&OverlayLeaf::OnDisplayVariantChanged);
  if (languageChanged) reload(&OverlayLeaf::OnLanguageVariantChanged);
  reload(&OverlayLeaf::OnVariantsChanged);
  Status_Throw(first);
}

void* RelocatableBlock_Read(void** entries, int32_t count, File* file, uint32_t* sizeOut) {
  if (count < 0) DataCorrupt("negative record count %d", count);
  const uint32_t size = ReadU32(file);
  CheckBytesLeft(file, size);
  auto* block = static_cast<uint8_t*>(Memory_AllocOrThrow(size));
  ReadBytes(file, block, size);

  const uint32_t fixups = ReadU32(file);
  CheckBytesLeft(file, uint64_t{fixups} * 4);
  std::vector<uint8_t> offsets(static_cast<size_t>(fixups) * 4);
  ReadBytes(file, offsets.data(), static_cast<uint32_t>(offsets.size()));
  // Two fix-ups over the same bytes would add the base twice.
  std::vector<bool> fixed(size);
  ByteReader words(block, size, kDataCorrupt, "relocatable block");
  ByteReader places(offsets.data(), offsets.size(), kDataCorrupt, "relocatable block");
  for (uint32_t i = 0; i < fixups; ++i) {
    const uint32_t at = places.U32();
    if (size < 4 || at > size - 4) DataCorrupt("pointer word at %u outside a block of %u bytes", at, size);
    for (uint32_t b = at; b < at + 4; ++b) {
      if (fixed[b]) DataCorrupt("pointer words overlap at %u", at);
      fixed[b] = true;
    }
    const uint32_t value = words.U32At(at);
    if (value >= size) DataCorrupt("pointer word at %u points to %u, outside a block of %u bytes", at, value, size);
    StoreU32(block + at, value + 1);
  }

  for (int32_t n = 0; n < count; ++n) {
    const uint32_t offset = ReadU32(file);
    if (offset >= size) DataCorrupt("record %d at %u, outside a block of %u bytes", n, offset, size);
    entries[n] = block + offset;
  }
  Catch_CancelCleanup(Memory_FreeTracked, block);
  if (sizeOut) *sizeOut = size;
  return block;
}

DEFINE_MODULE(PreloadModule, {Preload_Init, Preload_Shutdown}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close}, {FileModule_Open, FileModule_Close});
