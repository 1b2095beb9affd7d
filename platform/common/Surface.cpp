#include "platform/Surface.h"

#include <cstring>

#include "platform/Fault.h"

namespace platform {

PixelMasks PixelMasksOf(PixelFormat format) {
  if (format == PixelFormat::Rgb555) return {0x7C00, 0x03E0, 0x001F};
  return {0xF800, 0x07E0, 0x001F};
}

Surface::Surface(uint32_t width, uint32_t height, PixelFormat format, uint32_t pitchBytes)
    : width_(width), height_(height), format_(format) {
  const uint32_t least = (width * 2 + 3) & ~3u;
  pitch_ = pitchBytes < least ? least : (pitchBytes + 3) & ~3u;
  // Exactly the rows and no more, so a stray write is caught by the
  // sanitizer; operator new aligns to at least 16 bytes.
  pixels_.reset(new uint8_t[pitch_ * height_ != 0 ? pitch_ * height_ : 4]);
  std::memset(pixels_.get(), 0, pitch_ * height_);
}

Surface::~Surface() = default;

Result Surface::Lock(uint8_t** pixels, int32_t* pitch) {
  if (const Result fault = CheckFault(FaultKind::SurfaceLock)) return fault;
  if (lost_) return kSurfaceLost;
  if (locked_) return kSurfaceBusy;
  locked_ = true;
  *pixels = pixels_.get();
  *pitch = static_cast<int32_t>(pitch_);
  return kOk;
}

Result Surface::Unlock() {
  if (!locked_) return kSurfaceNotLocked;
  locked_ = false;
  return kOk;
}

Result Surface::Restore() {
  if (const Result fault = CheckFault(FaultKind::SurfaceRestore)) return fault;
  lost_ = false;
  return kOk;
}

uint16_t Surface::PixelAt(uint32_t x, uint32_t y) const {
  uint16_t value;
  std::memcpy(&value, pixels_.get() + y * pitch_ + x * 2, 2);
  return value;
}

}  // namespace platform
