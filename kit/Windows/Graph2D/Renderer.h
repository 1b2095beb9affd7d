// The renderer: the one drawing interface of the kit. Its 51 operations are
// slots of a table that callers address by number, directly or through draw
// commands; the software renderer fills the table with its own drawing, and
// another renderer of the same object swaps in a table of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/ScanConvert.h"
#include "kit/Windows/Graph2D/SpanTable.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Module.h"

class Renderer;

// Every slot takes the renderer and its argument record.
using RendererSlot = void (*)(Renderer& renderer, void* arguments);

inline constexpr int kRendererSlotCount = 51;
enum RendererSlotNumber : int {
  kSlotHasZBuffer = 0,
  kSlotIsZBufferEnabled = 1,
  kSlotDelete = 2,
  kSlotDrawText = 3,
  kSlotSetZMode = 4,
  kSlotSetDepthScale = 5,
  kSlotFillSpan = 6,
  kSlotSetFogColour = 7,
  kSlotBlendRows = 8,
  kSlotSetClipRect = 9,
  kSlotBlitImage = 10,
  kSlotDrawSprite = 11,
  kSlotDrawLine = 12,
  kSlotDrawLineFog = 13,
  kSlotClearRows = 14,
  kSlotFirstTriangle = 15,  // 15 + kind
  kSlotFirstQuad = 33,      // 33 + kind
};

struct RendererTable {
  RendererSlot slots[kRendererSlotCount];
};

// Argument records. Those of slots 5 and 8 to 14 are the byte layouts the
// callers queue as draw-command payloads; the others carry a call's
// arguments in the same way.
struct ZBufferAnswer {
  uint32_t answer;
};
struct DeleteArguments {
  uint32_t flags;
};
struct ZModeArguments {
  uint32_t zEnable;
  uint32_t zWrite;
};
struct DepthScaleRecord {
  uint32_t clearDepth;
  uint32_t depthScale;
};
struct FillSpanArguments {
  int32_t x;
  int32_t y;
  int32_t length;
  uint32_t colour;
};
struct FogColourArguments {
  uint32_t colour;
};
struct RowsRecord {
  int16_t x;
  int16_t y;
  uint16_t colour;
  uint16_t unused;
  int16_t rowCount;
};
static_assert(offsetof(RowsRecord, colour) == 4 && offsetof(RowsRecord, rowCount) == 8);
struct ClipRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};
struct BlitImageRecord {
  int16_t x;
  int16_t y;
  int32_t depth;
  uint32_t flags;          // kBlitTransparent
  const uint32_t* pixels;  // one u32 per pixel, the low 16 bits a native colour
  uint16_t width;
  uint16_t height;
};
inline constexpr uint32_t kBlitTransparent = 0x8;
struct SpriteRecord {
  int16_t x;
  int16_t y;
  int32_t depth;
  uint32_t flags;          // bit 0: texture variant
  const uint8_t* graphic;  // a Graphic record
};
struct LineVertex {
  int16_t x;
  int16_t y;
  int32_t depth;
};
struct LineRecord {
  LineVertex vertex[2];
  uint32_t flags;
  uint32_t colour;
  uint32_t fogColour;  // fogged line only, as are the amounts
  uint8_t fogAmount[2];
};
static_assert(offsetof(LineRecord, flags) == 16 && offsetof(LineRecord, colour) == 20 &&
              offsetof(LineRecord, fogColour) == 24 && offsetof(LineRecord, fogAmount) == 28);

// The masks the blending span rows use, from the display's channel shifts.
struct BlendMaskSet {
  uint32_t redCarry, redTop4;
  uint32_t greenCarry, greenTop4;
  uint32_t blueCarry, blueTop4;
  uint32_t top4;
  uint32_t carry;
  uint32_t carryShifted4;
};
extern BlendMaskSet BlendMasks;

// The fog ramp: entries -1 to 16, where -1 and 16 repeat 0 and 15.
extern uint32_t FogRampEntries[18];
inline uint32_t* const FogRamp = FogRampEntries + 1;

// The renderer creation record.
struct RendererParams {
  DDCallsDisplay* display;
  uint32_t colourDepth;
  uint32_t kind;  // 0 software, 1 3D hardware
  uint32_t bilinearFiltering;
};

inline constexpr StatusCode kRendererBadClipRect = 0x801;
inline constexpr StatusCode kRendererBadKind = 0x802;

// The level of light of a colour, 0 to 31.
int32_t Renderer_LightLevel(uint8_t r, uint8_t g, uint8_t b);

struct LightColour {
  uint32_t level;
  uint32_t colour;  // native 16-bit
};

// The software renderer's table.
extern const RendererTable SoftwareRendererTable;

class Renderer : public DrawList {
 public:
  // Raises out-of-memory when the draw-list buffer cannot be had.
  explicit Renderer(const RendererParams& params);
  ~Renderer() override;

  bool HasZBuffer() override;
  bool IsZBufferEnabled() override;

  const RendererTable* Table() const { return table_; }
  void SetTable(const RendererTable* table) { table_ = table; }
  void CallSlot(int slot, void* arguments) { table_->slots[slot](*this, arguments); }
  // The draw operation that runs slot `slot` on the renderer owning the list.
  static DrawOperationId SlotOperation(int slot);

  // The slots, called through the table.
  void Delete(uint32_t flags);
  void DrawText(const void* textRecord);
  void SetZMode(uint32_t zEnable, uint32_t zWrite);
  void SetDepthScale(const DepthScaleRecord* record);
  void FillSpan(int32_t x, int32_t y, int32_t length, uint32_t colour);
  void SetFogColour(uint32_t colour);
  void BlendRows(const RowsRecord& record);
  void SetClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
  void BlitImage(const BlitImageRecord& record);
  void DrawSprite(const SpriteRecord& record);
  void DrawLine(const LineRecord& record);
  void DrawLineFog(const LineRecord& record);
  void ClearRows(const RowsRecord& record);

  void GetClipRect(int16_t out[4]) const;
  void LightFromRgb(LightColour* out, uint8_t r, uint8_t g, uint8_t b) const;
  // An 8-bit-per-channel colour in the display's pixel format.
  uint32_t NativeColour(uint8_t r, uint8_t g, uint8_t b) const;

  // Fields, in order after the list's.
  DDCallsDisplay* display;
  uint32_t carryComplement;
  uint32_t carryMask;
  int32_t depthScale;
  uint32_t zEnable;
  uint32_t zWrite;
  // The second pass of textured primitives whose entry asks for it: a
  // Graphic record and the index of its entry (null record: none).
  struct EnvironmentTexture {
    const uint8_t* graphic;
    uint32_t index;
  } environmentTexture;
  ClipRect clip;
  const TextureEntry* currentTexture;
  uint32_t flatLightLevel;
  uint32_t flatLightColour;
  uint32_t flatColour;
  const SpanRow* currentSpanRow;
  ScanVertex vertexPool[kVertexPoolSize];
  uint32_t vertexCount;
  // Chains A, B and their split copies A' and B'.
  ScanEdge chains[4][kChainLength];
  const SpanRow* spanTableHalf;
  uint16_t ditherWord;
  // The current texture's entry and its bounded texel and palette reads.
  TextureEntry currentTextureEntry;
  SpanTexture spanTexture;
  // The last entry a primitive resolved, kept for the next that names the
  // same one: its record, its bytes as they were, the texture memory it was
  // resolved against, and the outcome. Any of those changed resolves anew.
  struct ResolvedTexture {
    const uint8_t* graphic;
    uint32_t index;
    bool drawable;
    TextureMemoryArea memory;
    TextureEntry entry;
    SpanTexture texture;
  } resolvedTexture;

 private:
  const RendererTable* table_;
};

// Text drawing is the bitmap text's; while none is installed slot 3 draws
// nothing.
using RendererTextDrawer = void (*)(Renderer& renderer, const void* textRecord);
extern RendererTextDrawer Renderer_TextDrawer;

// Builds the renderer of params.kind: 0 the software renderer (16-bit colour
// only), 1 the 3D-hardware renderer (the same object with D3DRendererTable,
// any depth). Raises 0x802 for kind 0 at another depth, any other kind or no
// display, out-of-memory when the object or its buffer cannot be had.
Renderer* Graph2D_CreateRenderer(const RendererParams& params);
// Null does nothing; otherwise Delete(1).
void Graph2D_DeleteRenderer(Renderer* renderer);

DECLARE_MODULE(Graph2DModule);
