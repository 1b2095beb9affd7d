// A CPU surface of 16-bit pixels with lock and pitch semantics: the back
// buffer of the display. Rows start 4-byte aligned; the pixels are reachable
// only between Lock and Unlock, as with a device surface.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace platform {

// The result codes the display layer branches on.
inline constexpr Result kSurfaceLost = 0x887601C2u;
inline constexpr Result kSurfaceBusy = 0x887601AEu;
inline constexpr Result kSurfaceNotLocked = 0x887602E6u;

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

 private:
  uint32_t width_, height_, pitch_;
  PixelFormat format_;
  std::unique_ptr<uint8_t[]> pixels_;
  bool locked_ = false;
  bool lost_ = false;
};

}  // namespace platform
