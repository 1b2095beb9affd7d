// A CPU surface with lock and pitch semantics: the back buffer of the
// display in its 16-bit format, or a texture page (16-bit with alpha, or
// 8-bit palette indices). Rows start 4-byte aligned; the pixels are
// reachable only between Lock and Unlock, as with a device surface.
//
// A surface that a 3D device draws into has an owner: the device may hold
// newer pixels than the surface's memory. Every access to the pixels asks
// the owner to bring them back first, and every CPU write tells the owner
// which rows changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Platform.h"

namespace platform {

// The result codes the display layer branches on.
inline constexpr Result kSurfaceLost = 0x887601C2u;
inline constexpr Result kSurfaceBusy = 0x887601AEu;
inline constexpr Result kSurfaceNotLocked = 0x88760248u;

struct Rect {
  int32_t left, top, right, bottom;
};

class Clipper;
struct SurfaceDesc;

// Argb1555 and Argb4444 have an alpha field; Pal8 is one byte of palette
// index per pixel.
enum class PixelFormat : uint32_t { Rgb565, Rgb555, Argb1555, Argb4444, Pal8 };

struct PixelMasks {
  uint32_t red, green, blue;
  uint32_t alpha = 0;
};

PixelMasks PixelMasksOf(PixelFormat format);
inline uint32_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::Pal8 ? 1 : 2; }

class Palette3D;
class Surface;

// The device that draws into a surface. Fetch brings the device's newer
// pixels into the surface's memory (before any read or partial write);
// Written tells it that the CPU changed rows [top, bottom) (a whole-surface
// write first calls Discard: the device's pixels are not needed).
class SurfaceOwner {
 public:
  virtual void Fetch(Surface& surface) = 0;
  virtual void Written(Surface& surface, uint32_t top, uint32_t bottom) = 0;
  virtual void Discard(Surface& surface) = 0;
  // The surface is going.
  virtual void Released(Surface& surface) = 0;

 protected:
  ~SurfaceOwner() = default;
};

class Surface {
 public:
  // A pitch of 0 takes width x bytes per pixel rounded up to 4 bytes; a larger pitch
  // (a multiple of 4) leaves padding at the end of each row.
  Surface(uint32_t width, uint32_t height, PixelFormat format, uint32_t pitchBytes = 0);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Pitch() const { return pitch_; }
  PixelFormat Format() const { return format_; }
  PixelMasks Masks() const { return PixelMasksOf(format_); }

  // Hands out row 0 and the pitch. Fails with kSurfaceLost while the surface
  // is lost, kSurfaceBusy while it is locked, or the injected code
  // (FaultKind::SurfaceLock).
  // A lock of rows [top, bottom) tells the owner that only those change.
  Result Lock(uint8_t** pixels, int32_t* pitch);
  Result Lock(uint8_t** pixels, int32_t* pitch, uint32_t top, uint32_t bottom);
  Result Unlock();
  bool IsLocked() const { return locked_; }
  // While locked: rows [top, bottom) change too.
  void WidenLock(uint32_t top, uint32_t bottom);

  // Loss, as when another program takes the display: the contents are kept
  // but the surface refuses locks until restored.
  void MarkLost() { lost_ = true; }
  bool IsLost() const { return lost_; }
  // Fails with the injected code (FaultKind::SurfaceRestore).
  Result Restore();

  // The pixels regardless of the lock, for presenting, tests and
  // screenshots (the owner's newer pixels brought back first).
  uint8_t* Bytes() {
    FetchFromOwner();
    return pixels_.get();
  }
  const uint8_t* Bytes() const {
    FetchFromOwner();
    return pixels_.get();
  }
  uint32_t SizeBytes() const { return pitch_ * height_; }
  uint32_t PixelAt(uint32_t x, uint32_t y) const;

  // The owner's side: the memory itself, with no fetch.
  uint8_t* RawBytes() { return pixels_.get(); }
  void SetOwner(SurfaceOwner* owner) { owner_ = owner; }
  SurfaceOwner* Owner() const { return owner_; }
  // A number of its own for every surface made (logs name surfaces by it).
  uint32_t Serial() const { return serial_; }

  // The palette of a palettised surface (not handed over) and the source
  // colour key (pixels from low to high are left out when drawn).
  Result SetPalette(Palette3D* palette);
  Palette3D* GetPalette() const { return palette_; }
  Result SetColorKey(uint32_t low, uint32_t high);
  bool HasColorKey() const { return hasColorKey_; }

  // What the video layer made the surface as (its capability bits); 0 for a
  // plain CPU surface.
  uint32_t Caps() const { return caps_; }
  // Size, caps, pitch and pixel format (FaultKind::SurfaceDescribe).
  Result Describe(SurfaceDesc* desc) const;
  void SetCaps(uint32_t caps) { caps_ = caps; }

  // Surfaces attached to this one: the next buffer of a flip chain, a
  // z-buffer. Attaching does not hand over the attached surface.
  Result AddAttachedSurface(Surface* surface);
  Result DeleteAttachedSurface(Surface* surface);
  // The callback gets each attached surface in attach order; false stops.
  using AttachedCallback = bool (*)(Surface* surface, void* context);
  Result EnumAttachedSurfaces(AttachedCallback callback, void* context);
  const std::vector<Surface*>& Attached() const { return attached_; }

  // Fills a rectangle (null: all) with a pixel value. kInvalidRect for a
  // rectangle outside the surface, unless a clipper cuts it to the surface.
  Result ColourFill(const Rect* rect, uint32_t colour);
  // Copies a source rectangle (null: all of it) to a destination rectangle
  // (null: all of this surface), stretching by the nearest pixel; with a
  // colour key the source pixels of that value are left out. Both surfaces
  // must be unlocked, not lost and of the same pixel format. A clipper on
  // this surface cuts the destination to the surface.
  Result Blit(const Rect* destination, Surface* source, const Rect* sourceRect, const uint16_t* colourKey);
  // On the front of a flip chain: the first back buffer's pixels become
  // visible and every buffer takes the next one's (the front's go last).
  // With a target (a buffer of the chain) only the front and the target
  // trade pixels.
  Result Flip(Surface* target = nullptr);
  void SetClipper(Clipper* clipper) { clipper_ = clipper; }
  Clipper* GetClipper() const { return clipper_; }

  // For the video layer: the chain behind a primary, freed with it; a call
  // run when the surface is freed; and the call that shows the surface's
  // pixels after every change that should be seen (unlock, fill, blit, flip).
  void AdoptChain(std::vector<std::unique_ptr<Surface>> chain) { chain_ = std::move(chain); }
  void SetReleaseHook(std::function<void()> hook) { releaseHook_ = std::move(hook); }
  void SetPresenter(std::function<void(const Surface&)> presenter) { presenter_ = std::move(presenter); }
  const std::function<void(const Surface&)>& Presenter() const { return presenter_; }

 private:
  void Show() const {
    if (presenter_) presenter_(*this);
  }
  void FetchFromOwner() const {
    if (owner_) owner_->Fetch(*const_cast<Surface*>(this));
  }
  void WrittenRows(uint32_t top, uint32_t bottom) {
    if (owner_) owner_->Written(*this, top, bottom);
  }

  uint32_t width_, height_, pitch_;
  PixelFormat format_;
  std::unique_ptr<uint8_t[]> pixels_;
  bool locked_ = false;
  bool lost_ = false;
  uint32_t caps_ = 0;
  std::vector<Surface*> attached_;
  std::vector<std::unique_ptr<Surface>> chain_;
  Clipper* clipper_ = nullptr;
  std::function<void()> releaseHook_;
  std::function<void(const Surface&)> presenter_;
  SurfaceOwner* owner_ = nullptr;
  uint32_t serial_;
  uint32_t lockTop_ = 0, lockBottom_ = 0;
  Palette3D* palette_ = nullptr;
  bool hasColorKey_ = false;
  uint32_t colorKeyLow_ = 0, colorKeyHigh_ = 0;
};

}  // namespace platform
