// The kit's resource types: the loaders of the first eleven tables of the
// registry (Text to Table), each with the small module that its table object
// opens, and the accessors through which later code
// reaches what the loaded records point to.
//
// Loaded records keep their file sizes and strides. A word that the data
// call a pointer stays 32 bits:
// - an address inside the block becomes a distance in bytes from the first
//   byte of the record that holds it (RecordOffset_Resolve), so that the
//   record alone resolves it with one add;
// - a texel address is an offset into the shared texture memory;
// - run-time objects (image surfaces, texture-cache records, sound buffers,
//   sample data) are 32-bit handles into the tables of their layers.
#pragma once

#include <cstdint>

#include "kit/core/File.h"
#include "kit/core/Module.h"
#include "kit/core/Resource.h"

inline const uint8_t* RecordOffset_Resolve(const void* record, uint32_t word) {
  return static_cast<const uint8_t*>(record) + static_cast<int32_t>(word);
}
inline uint32_t RecordOffset_Make(const void* record, const void* target) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(target) - static_cast<const uint8_t*>(record));
}

// A table object with the module its records need. Whoever builds the table
// opens the module with Open (once; the module system reports a failure and
// it is returned); destruction closes a module that was opened. Free frees
// the block Load returned, for the types whose records need nothing else.
class ModuleResourceType : public ResourceType {
 public:
  ModuleResourceType(Status (*open)(), void (*close)()) : open_(open), close_(close) {}
  ~ModuleResourceType() override;

  Status Open();
  void Free(void* block, int32_t count) override { FreeBlock(block, count); }

 private:
  Status (*open_)();
  void (*close_)();
  bool opened_ = false;
};

// Declares a resource type of a loader module (the kit's and the game's);
// the second form for a type with a Free of its own.
#define RESOURCE_TYPE(Class, Name)                                            \
  class Class : public ModuleResourceType {                                   \
   public:                                                                    \
    Class();                                                                  \
    const char* GetName() const override { return Name; }                     \
    void* Load(OverlaySelector selector, int32_t count, File* file) override; \
  }
#define RESOURCE_TYPE_WITH_FREE(Class, Name)                                  \
  class Class : public ModuleResourceType {                                   \
   public:                                                                    \
    Class();                                                                  \
    const char* GetName() const override { return Name; }                     \
    void* Load(OverlaySelector selector, int32_t count, File* file) override; \
    void Free(void* block, int32_t count) override;                           \
  }

// Strings back to back, each ended by its NUL.
RESOURCE_TYPE(TextResourceType, "Text");
// 4-byte records.
RESOURCE_TYPE(PositionResourceType, "Position");
RESOURCE_TYPE(NumberResourceType, "Number");
RESOURCE_TYPE(ShadeResourceType, "Shade");
// 20-byte display-mode records; bytes 8 to 11 get the main window's id.
RESOURCE_TYPE(DisplayResourceType, "Display");
// 28-byte records; the words at bytes 16, 20 and 24 address the block.
RESOURCE_TYPE(TableResourceType, "Table");
// 64-byte headers; bytes 56 and 60 address the glyph metrics and the glyph
// table of the font.
RESOURCE_TYPE(FontResourceType, "Font");
// Pairs of 16-bit colours, in the open display's layout while one is open.
RESOURCE_TYPE_WITH_FREE(ColourResourceType, "Colour");
// Model byte-code records, each starting on a multiple of 4 bytes.
RESOURCE_TYPE_WITH_FREE(ShapeResourceType, "Shape");
// 20-byte sound records (SoundSample).
RESOURCE_TYPE_WITH_FREE(SoundFXResourceType, "SoundFX");

// Graphic records with their texture entries; texels live in the shared
// texture memory, sized by the preload file.
class GraphicResourceType : public ModuleResourceType {
 public:
  GraphicResourceType();
  const char* GetName() const override { return "Graphic"; }
  void* Load(OverlaySelector selector, int32_t count, File* file) override;
  void Free(void* block, int32_t count) override;
  void Preload(File* file) override;
};

// The shared texture memory's bytes, owned by the Graphic resource module
// (the renderer reads them through TextureMemory).
extern uint8_t* GraphicTextureMemory;
extern uint32_t GraphicTextureMemorySize;

// A record of the SoundFX table. Kind 1 and every kind but 5 is a sample:
// data is the handle of the sample bytes (SoundSample_Data), buffer the
// sound layer's buffer handle (0 until the sample is first played). Kind 5
// is a variation: data holds the SoundFX record number of the inner sound,
// or 0xFFFFFFFF when that record was not resident at load time.
struct SoundSample {
  uint32_t kind;
  uint32_t data;
  uint32_t size;
  uint32_t buffer;
  uint32_t fifth;
};
static_assert(sizeof(SoundSample) == 20);

inline constexpr uint32_t kSoundSampleVariation = 5;
inline constexpr uint32_t kSoundNoInner = 0xFFFFFFFF;

// The bytes of a sample handle and their count; null (and 0) for a handle
// whose block has been freed. A copy of the record reaches them as well as
// the record itself.
const uint8_t* SoundSample_Data(uint32_t handle, uint32_t* size);
// The inner record of a variation, null when it has none or it is no longer
// resident.
const SoundSample* SoundSample_Inner(const SoundSample& variation);
// Reads a record of a loaded block.
SoundSample SoundSample_Read(const void* record);
// Told of the records of a SoundFX block just before the block is freed, so
// that what keeps a pointer to one of them (a kept positional sound) lets go
// of it first. One listener; null: none.
using SoundFXFreeListener = void (*)(const SoundSample* first, int32_t count);
void SoundFX_SetFreeListener(SoundFXFreeListener listener);

DECLARE_MODULE(TextResourceModule);
DECLARE_MODULE(PositionResourceModule);
DECLARE_MODULE(NumberResourceModule);
DECLARE_MODULE(GraphicResourceModule);
DECLARE_MODULE(DisplayResourceModule);
DECLARE_MODULE(ShadeResourceModule);
DECLARE_MODULE(ColourResourceModule);
DECLARE_MODULE(ShapeResourceModule);
DECLARE_MODULE(SoundFXResourceModule);
DECLARE_MODULE(TableResourceModule);
