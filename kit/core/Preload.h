// The preload file and the overlay tree. The game's data are split into
// numbered overlays of up to four files (base, display variant, language
// variant, both). "preload.dat" describes them once: which records each file
// holds for which table and into which slots they go, and how overlays
// exclude one another (exclusive groups share slots, one child resident at a
// time) or come together (inclusive groups).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/core/File.h"
#include "kit/core/Module.h"
#include "kit/core/Resource.h"

inline constexpr StatusCode kPreloadCorrupt = 0x1100;  // "Preload resource file missing or corrupt"
inline constexpr StatusCode kDataCorrupt = 0x1103;     // "Data file corrupted"

// The current display variant (0 to 4) and language variant (0 to 5).
extern int8_t OverlayDisplayVariant;
extern int8_t OverlayLanguageVariant;

class OverlayGroup;

class OverlayNode {
 public:
  virtual ~OverlayNode() = default;
  // Makes the node resident; the caller sets the loaded flag afterwards. A
  // failed load leaves the node as it was: nothing of it registered.
  virtual void Load() = 0;
  // Releases what the node holds; the caller clears the node's own flag.
  virtual void Unload() = 0;

  uint8_t loaded = 0;
  OverlayGroup* parent = nullptr;
};

class OverlayLeaf final : public OverlayNode {
 public:
  explicit OverlayLeaf(int32_t id) : id(id) {}
  ~OverlayLeaf() override = default;  // does not unload: that comes first
  void Load() override;
  void Unload() override;
  // Reload the files of a changed variant: display, language, or both.
  void OnDisplayVariantChanged();
  void OnLanguageVariantChanged();
  void OnVariantsChanged();

  // Reads one variant file; on failure clears and frees what it registered.
  void LoadVariantFile(int variant);
  // Clears the records of one variant and frees their blocks.
  void UnloadVariant(int variant);
  // Whether any type of any variant is resident.
  bool HoldsBlocks() const;

  int32_t id;
  OverlayRanges ranges[4][kResourceTypeCount];
  void* blocks[4][kResourceTypeCount] = {};
  // Set while the type's block of that variant is resident: a load may
  // legitimately return null, so the handle alone cannot tell.
  bool blockLoaded[4][kResourceTypeCount] = {};
};

class OverlayGroup : public OverlayNode {
 public:
  void Unload() override;
  virtual void OnChildLoading(OverlayNode* child) = 0;

  std::vector<std::unique_ptr<OverlayNode>> children;
};

class ExclusiveOverlayGroup final : public OverlayGroup {
 public:
  void Load() override;
  void OnChildLoading(OverlayNode* child) override;
};

class InclusiveOverlayGroup final : public OverlayGroup {
 public:
  void Load() override;
  void OnChildLoading(OverlayNode* child) override;
};

// One entry per overlay id; null where the file has no leaf for an id.
extern OverlayLeaf** OverlayIndex;
extern int32_t OverlayCount;
extern InclusiveOverlayGroup* OverlayRoot;

// Reads "preload.dat" from the data folder and loads the root.
Status Preload_Init();
// Unloads and destroys the tree and frees the index.
void Preload_Shutdown();
// Makes the overlay resident, displacing the overlays that share its slots
// and loading those that come with it. Raises 0x1100 for an id without a
// leaf, and what the file layer or a loader raises.
void Preload_LoadOverlay(int32_t id);
// Changes the variants and reloads the variant files of every loaded leaf
// that depends on what changed. A file that fails leaves its variant empty;
// the others are still reloaded, then the first failure is raised.
void Preload_SetVariants(int32_t displayVariant, int32_t languageVariant);
// The range list of a type in the file the selector names; null when there
// is no such leaf.
const OverlayRanges* Preload_FindRanges(OverlaySelector selector, int32_t tableIndex);

// Reads a relocatable block section: u32 size S, S bytes, u32 fix-up count F,
// F u32 offsets of pointer words, then count u32 record offsets, stored as
// record addresses into entries. Every offset and every fixed-up value is
// checked against S (0x1103). The block belongs to the caller (free it with
// Memory_Free); null when S is 0.
//
// A pointer word keeps 32 bits: after the read it holds the block offset + 1,
// so that a word that pointed at the start of the block differs from a word
// that holds no pointer (0). RelocatableBlock_Pointer resolves it. The
// block's size goes to *sizeOut when it is given.
void* RelocatableBlock_Read(void** entries, int32_t count, File* file, uint32_t* sizeOut = nullptr);

inline void* RelocatableBlock_Pointer(void* block, uint32_t word) {
  return word ? static_cast<uint8_t*>(block) + (word - 1) : nullptr;
}

DECLARE_MODULE(PreloadModule);
