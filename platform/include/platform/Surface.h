// A CPU surface of 16-bit pixels with lock and pitch semantics: the back
// buffer of the display. Rows start 4-byte aligned; the pixels are reachable
// only between Lock and Unlock, as with a device surface.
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

enum class PixelFormat : uint32_t { Rgb565, Rgb555 };

struct PixelMasks {
  uint32_t red, green, blue;
};

PixelMasks PixelMasksOf(PixelFormat format);

class Surface {
 public:
  // A pitch of 0 takes width x 2 rounded up to 4 bytes; a larger pitch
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
  Result Lock(uint8_t** pixels, int32_t* pitch);
  Result Unlock();
  bool IsLocked() const { return locked_; }

  // Loss, as when another program takes the display: the contents are kept
  // but the surface refuses locks until restored.
  void MarkLost() { lost_ = true; }
  bool IsLost() const { return lost_; }
  // Fails with the injected code (FaultKind::SurfaceRestore).
  Result Restore();

  // The pixels regardless of the lock, for presenting, tests and screenshots.
  uint8_t* Bytes() { return pixels_.get(); }
  const uint8_t* Bytes() const { return pixels_.get(); }
  uint32_t SizeBytes() const { return pitch_ * height_; }
  uint16_t PixelAt(uint32_t x, uint32_t y) const;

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
  Result ColourFill(const Rect* rect, uint16_t colour);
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
};

}  // namespace platform
