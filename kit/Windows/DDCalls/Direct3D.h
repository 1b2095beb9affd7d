// The one 3D device of the display layer, shared by every 3D display: its
// viewport, background material, texture format, scenes, and the texture
// cache that packs the game's textures into 256 x 256 texture pages.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "platform/Device3D.h"

// The texture format the device's pages are made in (bit count 0: none
// chosen) and the free texture memory it was chosen for.
struct TextureFormatChoice {
  uint32_t freeMemory;
  platform::SurfaceDesc format;
};

extern platform::Device3D* DDCalls_Device;
extern platform::Viewport3D* DDCalls_Viewport;
extern platform::Material3D* DDCalls_Background;
extern platform::Direct3DDeviceDesc DDCalls_HardwareDesc, DDCalls_SoftwareDesc;
extern TextureFormatChoice DDCalls_TextureFormat;
// The texture handle last set as the device's texture (0: none).
extern uint32_t DDCalls_SelectedTexture;

// Device-set-up statuses.
inline constexpr StatusCode kDDCallsTextureTooLarge = 0xA0A;
// The widest and tallest texture a 256 x 256 page holds with its one-texel
// border; a larger one is refused with kDDCallsTextureTooLarge.
inline constexpr uint32_t kDDCallsMostTextureSide = 254;
// The line a failed DDCalls_ClearTexture's status names.
inline constexpr int32_t kDDCallsClearTextureLine = 2674;

// Texture-format enumeration: chooses into the TextureFormatChoice.
bool DDCalls_TextureFormatCallback(const platform::SurfaceDesc& format, void* choice);
// Points the device at the display's current surface and opens a scene
// (a locked surface is unlocked first); raises what fails.
void DDCalls_BeginScene(DDCallsDisplay* display);
// Points the device at the display's current surface, if it is not.
void DDCalls_Retarget(DDCallsDisplay* display);
// True while the device's hardware blends textures by their alpha.
bool DDCalls_AlphaKeyMode();

struct TexturePage;

// One texture entry ever used with the device. Its handle is the entry's
// cache word; the Graphic record and entry index say where its texels are.
struct TextureCacheRecord {
  TexturePage* page;  // null while not resident
  const uint8_t* graphic;
  uint32_t index;
  uint32_t handle;
  uint32_t staleness;
  float uMin, vMin, uMax, vMax;
  uint8_t left, top, bottom, right;  // all inclusive, border included
  // Page palette index of each texel value (palettised pages only), and
  // the texel values the texture uses (found once).
  uint8_t colourMap[256];
  bool coloursFound;
  std::vector<uint8_t> usedColours;
};

struct TexturePaletteSlot {
  uint16_t index;
  uint16_t references;
};

struct TexturePage {
  std::vector<TextureCacheRecord*> resident;  // tallest first
  platform::Surface* systemSurface;
  platform::Texture3D* systemTexture;
  platform::Surface* videoSurface;
  platform::Texture3D* videoTexture;
  platform::Palette3D* palette;
  uint32_t handle;
  platform::PaletteEntry paletteEntries[256];
  TexturePaletteSlot slots[255];
  uint8_t slotMap[256];
  uint32_t usedSlots;
  uint32_t score;
  // A failed upload left the video texture behind its texels: the next use
  // of any of its textures uploads the page.
  bool uploadPending;
};

extern std::vector<TexturePage*> DDCalls_TexturePages;

// Makes the entry's texture resident and its page the device's texture;
// on success the record's uMin .. vMax are valid until the next call.
Status DDCalls_UseTexture(const uint8_t* graphic, uint32_t index);
// The cache record of an entry's cache word, or null.
TextureCacheRecord* DDCalls_TextureRecord(uint32_t handle);
Status DDCalls_ClearTexture();
void DDCalls_EvictTexture(TextureCacheRecord* record);
void DDCalls_ReleaseTexturePages();
TexturePage* DDCalls_CreateTexturePage();
Status DDCalls_RefreshTextureHandles();
Status DDCalls_UploadTexturePage(TexturePage* page);
bool DDCalls_PlaceTexture(TextureCacheRecord* record, TexturePage* page, uint32_t width, uint32_t height);

// The texel converters: one function per texel kind, destination depth,
// translucency, colour key and mode, writing a texture with its one-texel
// border at (x, y) of a locked page.
struct TexelDestination {
  uint8_t* pixels;
  int32_t pitch;
  uint32_t bitCount;
  platform::PixelMasks masks;
};
// What a converter reads of a texture: its flags, texels (rows 2048 bytes
// apart; null for none), the colours of 8-bit texels, and its size. A texel
// past the colours the block holds shows the last of them.
struct TexelSource {
  uint16_t flags;
  const uint8_t* texels;
  const uint8_t* colours;
  uint32_t width, height;
  uint32_t colourCount = 256;
};
using DDCalls_ConvertTexels = void (*)(const TexelDestination& to, uint32_t x, uint32_t y, const TexelSource& from);
extern const DDCalls_ConvertTexels TexelConverterTable[48];
uint32_t DDCalls_TexelConverterIndex(bool alphaKeyMode, uint16_t flags, uint32_t bitCount);
void DDCalls_CopyPalettisedTexels(const TexelDestination& to, const TextureCacheRecord& record,
                                  const TexelSource& from);
// The texture's source as the cache and the converters read it: the
// colours of 8-bit texels are the table's plain ones (32 x its colour count
// in for a count of at most 256, else from its start), as far as the loader
// checked the block.
TexelSource DDCalls_TexelSourceOf(const uint8_t* graphic, uint32_t index);
