/*
 * Registers a full set of resource types that log their loads and frees and track the blocks they
 * hand out. Installed clears the shared state and registers them, and its destructor takes them
 * away but leaves Log and LiveBlocks, so a test can still look for blocks never freed. One load
 * can be made to fail after its records are in their slots.
 */
#include "support/TestResources.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"

namespace testresources {

std::vector<std::string> Log;
uint32_t TextureMemorySize = 0;
std::set<void*> LiveBlocks;

namespace {

const char* const kNames[kResourceTypeCount] = {"Text",  "Position", "Number", "Graphic", "Font",  "Display",
                                                "Shade", "Colour",   "Shape",  "SoundFX", "Table", "Furniture",
                                                "Map",   "Creature", "Level",  "Surface"};

// Index of the type whose next complete load fails, or -1 for none; it is spent by that one
// failure.
int FailingType = -1;
const StaticStatus InjectedFailure{kDataCorrupt};

// The low two bits of the selector print after the colon: selector 6 for Text with 5 records gives
// "load 1:2 Text 5".
std::string Describe(const char* what, OverlaySelector selector, const char* name, int32_t count) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %d:%d %s %d", what, selector >> 2, selector & 3, name, count);
  return line;
}

class TestType final : public ResourceType {
 public:
  explicit TestType(int index) : index_(index) {}
  const char* GetName() const override { return kNames[index_]; }

  void* Load(OverlaySelector selector, int32_t count, File* file) override {
    Log.push_back(Describe("load", selector, GetName(), count));
    void* block = nullptr;
    std::vector<void*> records(static_cast<size_t>(count));
    // Creature and Level blocks are read as relocatable; the other types are a 4-byte size
    // followed by that many bytes.
    if (index_ == 13 || index_ == 14) {
      block = RelocatableBlock_Read(records.data(), count, file);
      Catch_PushMarker();
      if (block) Catch_PushCleanup(Memory_FreeTracked, block);
    } else {
      uint8_t size[4];
      Status_Throw(File_Read(size, file, 4));
      uint32_t s;
      std::memcpy(&s, size, 4);
      // Checked before allocating, so a damaged size cannot ask for more memory than the file has
      // bytes.
      if (s > File_BytesLeft(file)) Status_Throw(Status_MakeText(kFileReadFailed, "unexpected end of file"));
      block = Memory_AllocOrThrow(s);
      Status_Throw(File_Read(block, file, s));
      // Every record here is one 4-byte word, so 3 records in 8 bytes fail while 12 bytes put them
      // at 0, 4 and 8. The 64-bit product cannot wrap.
      if (uint64_t{4} * static_cast<uint32_t>(count) > s) Status_Throw(&InjectedFailure);
      for (int32_t n = 0; n < count; ++n) records[n] = static_cast<uint8_t*>(block) + 4 * n;
    }
    for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, records[n]);
    if (FailingType == index_) {
      // Disarmed before the throw, so a second attempt at the same load can succeed.
      FailingType = -1;
      Status_Throw(&InjectedFailure);  // the block's clean-up frees it
    }
    // Has to follow the last throw: from here the block belongs to the caller and comes back
    // through Free.
    if (block) Catch_CancelCleanup(Memory_FreeTracked, block);
    if (block) LiveBlocks.insert(block);
    return block;
  }

  void Free(void* block, int32_t count) override {
    Log.push_back("free " + std::string(GetName()) + " " + std::to_string(count));
    // Leaves a line in Log when a block is freed twice or never came from Load; a null block is
    // accepted.
    if (block && LiveBlocks.erase(block) == 0) Log.push_back("free of an unknown block");
    Memory_Free(block);
  }

  void Preload(File* file) override {
    // Only Graphic takes its 4 bytes; the other types leave the file position alone.
    if (index_ != 3) return;
    uint8_t size[4];
    Status_Throw(File_Read(size, file, 4));
    std::memcpy(&TextureMemorySize, size, 4);
  }

 private:
  int index_;
};

std::unique_ptr<TestType> Types[kResourceTypeCount];
ResourceTypeList List;

}  // namespace

Installed::Installed() {
  Log.clear();
  LiveBlocks.clear();
  FailingType = -1;
  TextureMemorySize = 0;
  List.count = kResourceTypeCount;
  for (int i = 0; i < kResourceTypeCount; ++i) {
    Types[i] = std::make_unique<TestType>(i);
    List.types[i] = Types[i].get();
  }
  ResourceType_SetRegistry(&List);
}

Installed::~Installed() {
  // The registry holds plain pointers to the types, so it is cleared before they are destroyed.
  ResourceType_SetRegistry(nullptr);
  for (auto& type : Types) type.reset();
  FailingType = -1;
}

ResourceType& Installed::Type(int index) { return *Types[index]; }

void FailAfterRegistering(int type) { FailingType = type; }

// Returns a record's first word, or 0xFFFFFFFF for an empty slot. Valid only while an Installed
// exists, since the types are gone afterwards.
uint32_t RecordWord(int type, int32_t slot) {
  auto* record = static_cast<const uint8_t*>(Types[type]->GetEntry(slot));
  if (!record) return 0xFFFFFFFF;
  uint32_t word;
  std::memcpy(&word, record, 4);
  return word;
}

}  // namespace testresources
