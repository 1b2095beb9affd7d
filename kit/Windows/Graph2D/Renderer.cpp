/*
 * Builds renderers and routes their operations through a table of numbered slots. The named
 * methods hand an argument record to CallSlot, which jumps to whatever function the current table
 * holds, and queued draw commands reach the same slots through SlotOperation. Construction
 * installs the software table, and creation replaces it for the 3D-hardware kind. The constructor
 * also derives the channel masks from the display's shifts and writes them to BlendMasks, which
 * all renderers share, so the last one built decides them.
 */
#include "kit/Windows/Graph2D/Renderer.h"

#include <cmath>
#include <new>
#include <utility>

#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/Windows/Graph2D/RendererSlots.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"

BlendMaskSet BlendMasks = {};
RendererTextDrawer Renderer_TextDrawer = nullptr;

namespace {

constinit const StaticStatus BadKindStatus{kRendererBadKind};
using software::DeleteSlot;
using software::DrawTextSlot;

using software::ShiftLeft;
using software::ShiftRight;

// Slots return nothing, so the answer travels back in the caller's record.
void AnswerNo(Renderer&, void* arguments) { static_cast<ZBufferAnswer*>(arguments)->answer = 0; }

// Does nothing, but the slot must still be filled, since CallSlot would otherwise jump through a
// null pointer. Under this table zEnable and zWrite keep their initial 1.
void SetZModeSlot(Renderer&, void*) {}

// A null record leaves the scale unchanged, and the record's clearDepth is ignored.
void SetDepthScaleSlot(Renderer& r, void* arguments) {
  if (arguments) r.depthScale = static_cast<int32_t>(static_cast<DepthScaleRecord*>(arguments)->depthScale);
}

// Kind k goes to slots 15 + k and 33 + k, so the last kind, 17, fills slots 32 and 50, the end of
// the table.
template <int... Kinds>
constexpr void FillPolygonSlots(RendererTable& t, std::integer_sequence<int, Kinds...>) {
  ((t.slots[kSlotFirstTriangle + Kinds] = software::DrawPolygon<Kinds, 3>), ...);
  ((t.slots[kSlotFirstQuad + Kinds] = software::DrawPolygon<Kinds, 4>), ...);
}

// The single assignments cover slots 0 to 14 and the polygons the remaining 36, leaving none null.
// A new slot needs an entry here.
constexpr RendererTable MakeSoftwareTable() {
  RendererTable t{};
  t.slots[kSlotHasZBuffer] = AnswerNo;
  t.slots[kSlotIsZBufferEnabled] = AnswerNo;
  t.slots[kSlotDelete] = DeleteSlot;
  t.slots[kSlotDrawText] = DrawTextSlot;
  t.slots[kSlotSetZMode] = SetZModeSlot;
  t.slots[kSlotSetDepthScale] = SetDepthScaleSlot;
  t.slots[kSlotFillSpan] = software::FillSpan;
  t.slots[kSlotSetFogColour] = software::SetFogColour;
  t.slots[kSlotBlendRows] = software::BlendRows;
  t.slots[kSlotSetClipRect] = software::SetClipRect;
  t.slots[kSlotBlitImage] = software::BlitImage;
  t.slots[kSlotDrawSprite] = software::DrawSprite;
  t.slots[kSlotDrawLine] = software::DrawLine;
  t.slots[kSlotDrawLineFog] = software::DrawLineFog;
  t.slots[kSlotClearRows] = software::ClearRows;
  FillPolygonSlots(t, std::make_integer_sequence<int, 18>{});
  return t;
}

// A draw operation receives only its list and payload, so the slot number has to be part of the
// function itself. The cast is valid only when the list is the base of a Renderer.
template <int Slot>
void RunSlot(DrawList* list, void* payload) {
  static_cast<Renderer*>(list)->CallSlot(Slot, payload);
}

template <int... Slots>
void RegisterSlots(DrawOperationId* ids, std::integer_sequence<int, Slots...>) {
  ((ids[Slots] = DrawList_RegisterOperation(RunSlot<Slots>)), ...);
}

}  // namespace

// The flags are copied first, so the record is not read once the object is destroyed. Bit 0 also
// frees the memory, which must then have come from Memory_Alloc. Without it the storage stays with
// the caller.
void software::DeleteSlot(Renderer& r, void* arguments) {
  const uint32_t flags = static_cast<DeleteArguments*>(arguments)->flags;
  r.~Renderer();
  if (flags & 1) Memory_Free(&r);
}

void software::DrawTextSlot(Renderer& r, void* arguments) {
  if (Renderer_TextDrawer) Renderer_TextDrawer(r, arguments);
}

constinit const RendererTable SoftwareRendererTable = MakeSoftwareTable();

// The factor 0.21875 is 7/32, so grey 128 gives level 28, while white comes to 56 and is limited
// to 31.
int32_t Renderer_LightLevel(uint8_t r, uint8_t g, uint8_t b) {
  double y = 0.587 * g;
  y += 0.114 * b;
  y += 0.299 * r;
  // The default rounding mode: to nearest, ties to even.
  const int32_t level = static_cast<int32_t>(std::nearbyint(y * 0.21875));
  return level > 31 ? 31 : level;
}

// The display is dereferenced at once and its pointer kept, so it must not be null and must
// outlive the renderer. The clip rectangle starts as the whole display.
Renderer::Renderer(const RendererParams& params)
    : DrawList(kRendererDrawListBytes),
      display(params.display),
      depthScale(64),
      zEnable(1),
      zWrite(1),
      environmentTexture{nullptr, 0},
      clip{0, 0, static_cast<int16_t>(params.display->width), static_cast<int16_t>(params.display->height)},
      currentTexture(nullptr),
      flatLightLevel(0),
      flatLightColour(0),
      flatColour(0),
      currentSpanRow(nullptr),
      vertexPool{},
      vertexCount(0),
      chains{},
      spanTableHalf(nullptr),
      ditherWord(0),
      currentTextureEntry{},
      spanTexture{},
      resolvedTexture{},
      table_(&SoftwareRendererTable) {
  const PixelChannelShifts& s = display->shifts;
  // 0x100 is the bit just above an 8-bit channel, moved to where that channel's overflow lands in
  // a native colour. With shifts red 7, green 2 and blue 4 the bits are 0x10000, 0x800 and 0x20,
  // so the mask is 0x10820 and its 16-bit complement 0xF7DF.
  carryMask = ShiftRight(0x100, s.blue - 1) | ShiftLeft(0x100, s.green + 1) | ShiftLeft(0x100, s.red + 1);
  carryComplement = ~carryMask & 0xFFFF;
  BlendMasks.redCarry = ShiftLeft(0x100, s.red + 1);
  BlendMasks.redTop4 = ShiftLeft(0xF0, s.red + 1);
  BlendMasks.greenCarry = ShiftLeft(0x100, s.green + 1);
  BlendMasks.greenTop4 = ShiftLeft(0xF0, s.green + 1);
  BlendMasks.blueCarry = ShiftRight(0x100, s.blue - 1);
  BlendMasks.blueTop4 = ShiftRight(0xF0, s.blue - 1);
  // For the same shifts the upper four bits of the channels are 0xF000, 0x780 and 0x1E, together
  // 0xF79E.
  BlendMasks.top4 = BlendMasks.redTop4 | BlendMasks.greenTop4 | BlendMasks.blueTop4;
  BlendMasks.carry = carryMask;
  BlendMasks.carryShifted4 = carryMask >> 4;
  // A ramp built for another pixel format must not survive.
  software::ResetFogRamp();
}

Renderer::~Renderer() = default;

bool Renderer::HasZBuffer() {
  // Starts at 0, so a slot that leaves the record untouched counts as no.
  ZBufferAnswer a{0};
  CallSlot(kSlotHasZBuffer, &a);
  return a.answer != 0;
}

bool Renderer::IsZBufferEnabled() {
  ZBufferAnswer a{0};
  CallSlot(kSlotIsZBufferEnabled, &a);
  return a.answer != 0;
}

// The first call registers all slots, exactly once even with several threads. Operations look up
// the table when they run, so commands already queued follow a later SetTable. The slot must be 0
// to 50, as it is not checked.
DrawOperationId Renderer::SlotOperation(int slot) {
  static DrawOperationId ids[kRendererSlotCount];
  static const bool registered = [] {
    RegisterSlots(ids, std::make_integer_sequence<int, kRendererSlotCount>{});
    return true;
  }();
  (void)registered;
  return ids[slot];
}

void Renderer::Delete(uint32_t flags) {
  DeleteArguments a{flags};
  CallSlot(kSlotDelete, &a);
}
void Renderer::DrawText(const void* textRecord) { CallSlot(kSlotDrawText, const_cast<void*>(textRecord)); }
void Renderer::SetZMode(uint32_t zEnableFlag, uint32_t zWriteFlag) {
  ZModeArguments a{zEnableFlag, zWriteFlag};
  CallSlot(kSlotSetZMode, &a);
}
void Renderer::SetDepthScale(const DepthScaleRecord* record) {
  CallSlot(kSlotSetDepthScale, const_cast<DepthScaleRecord*>(record));
}
// The record lives on this stack frame, so the slot must be finished with it when it returns.
void Renderer::FillSpan(int32_t x, int32_t y, int32_t length, uint32_t colour) {
  FillSpanArguments a{x, y, length, colour};
  CallSlot(kSlotFillSpan, &a);
}
void Renderer::SetFogColour(uint32_t colour) {
  FogColourArguments a{colour};
  CallSlot(kSlotSetFogColour, &a);
}
void Renderer::BlendRows(const RowsRecord& record) { CallSlot(kSlotBlendRows, const_cast<RowsRecord*>(&record)); }
void Renderer::SetClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  ClipRect a{left, top, right, bottom};
  CallSlot(kSlotSetClipRect, &a);
}
void Renderer::BlitImage(const BlitImageRecord& record) {
  CallSlot(kSlotBlitImage, const_cast<BlitImageRecord*>(&record));
}
void Renderer::DrawSprite(const SpriteRecord& record) { CallSlot(kSlotDrawSprite, const_cast<SpriteRecord*>(&record)); }
void Renderer::DrawLine(const LineRecord& record) { CallSlot(kSlotDrawLine, const_cast<LineRecord*>(&record)); }
void Renderer::DrawLineFog(const LineRecord& record) { CallSlot(kSlotDrawLineFog, const_cast<LineRecord*>(&record)); }
void Renderer::ClearRows(const RowsRecord& record) { CallSlot(kSlotClearRows, const_cast<RowsRecord*>(&record)); }

void Renderer::GetClipRect(int16_t out[4]) const {
  out[0] = clip.left;
  out[1] = clip.top;
  out[2] = clip.right;
  out[3] = clip.bottom;
}

// The low three bits of each channel are dropped. With shifts 7, 2 and 4, the colour 255, 128, 8
// becomes 0xF800 | 0x400 | 1 = 0xFC01.
uint32_t Renderer::NativeColour(uint8_t r, uint8_t g, uint8_t b) const {
  const PixelChannelShifts& s = display->shifts;
  return ShiftLeft(r & 0xF8u, s.red + 1) | ShiftLeft(g & 0xF8u, s.green + 1) | ShiftRight(b & 0xF8u, s.blue - 1);
}

void Renderer::LightFromRgb(LightColour* out, uint8_t r, uint8_t g, uint8_t b) const {
  out->level = static_cast<uint32_t>(Renderer_LightLevel(r, g, b));
  out->colour = NativeColour(r, g, b);
}

Renderer* Graph2D_CreateRenderer(const RendererParams& params) {
  // Kind 0 draws 16-bit colour only; kind 1, the 3D-hardware renderer, any.
  const bool software = params.kind == 0 && params.colourDepth == 16;
  // Checked before any memory is taken, and before the constructor reads the display.
  if ((!software && params.kind != 1) || !params.display) Status_Throw(&BadKindStatus);
  void* memory = nullptr;
  Status_Throw(Memory_Alloc(&memory, sizeof(Renderer)));
  // Placement new does not release the block when the constructor throws, so it is freed here
  // before the exception goes on.
  try {
    auto* renderer = new (memory) Renderer(params);
    if (params.kind == 1) renderer->SetTable(&D3DRendererTable);
    return renderer;
  } catch (...) {
    Memory_Free(memory);
    throw;
  }
}

void Graph2D_DeleteRenderer(Renderer* renderer) {
  // Deletion goes through the table, so a renderer with another table runs that table's delete
  // slot. The 1 asks for the memory to be freed as well, matching the allocation at creation.
  if (renderer) renderer->Delete(1);
}

DEFINE_MODULE(Graph2DModule, {Module_NoInit, Noop}, {DDCallsModule_Open, DDCallsModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {CatchModule_Open, CatchModule_Close});
