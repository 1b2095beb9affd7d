/*
 * Keeps a surface's pixels in memory and lets callers lock, fill, copy, flip and read them, while
 * an optional owner may hold newer pixels. Work that depends on the present contents therefore
 * fetches from the owner first, and a write that replaces everything tells the owner to discard
 * its pixels instead. Writers finish by reporting the changed rows through WrittenRows and then
 * calling Show. Lock, ColourFill, Blit and Flip refuse a lost surface before a locked one, and
 * change no pixels when they refuse.
 */
#include "platform/Surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/Device3D.h"
#include "platform/Fault.h"
#include "platform/Video.h"

namespace platform {

// The masks stand in the order red, green, blue, alpha. Rgb565 leaves the switch, so the last
// return serves it and also a value outside the enumerators.
PixelMasks PixelMasksOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb555:
      return {0x7C00, 0x03E0, 0x001F};
    case PixelFormat::Argb1555:
      return {0x7C00, 0x03E0, 0x001F, 0x8000};
    case PixelFormat::Argb4444:
      return {0x0F00, 0x00F0, 0x000F, 0xF000};
    case PixelFormat::Pal8:
      return {0, 0, 0};
    case PixelFormat::Rgb565:
      break;
  }
  return {0xF800, 0x07E0, 0x001F};
}

namespace {
// Atomic, so surfaces created on different threads at once still get different serials.
std::atomic<uint32_t> NextSerial{1};
}  // namespace

Surface::Surface(uint32_t width, uint32_t height, PixelFormat format, uint32_t pitchBytes)
    : width_(width), height_(height), format_(format), serial_(NextSerial++) {
  // The shortest row, rounded up to a multiple of 4 bytes: 3 pixels of 2 bytes make 6, and (6 + 3)
  // & ~3 gives 8.
  const uint32_t least = (width * BytesPerPixel(format) + 3) & ~3u;
  // A pitch too small for the row is raised to the least one, and a larger one is rounded up too,
  // so 10 becomes 12.
  pitch_ = pitchBytes < least ? least : (pitchBytes + 3) & ~3u;
  // Exactly the rows and no more, so a stray write is caught by the
  // sanitizer; operator new aligns to at least 16 bytes.
  pixels_.reset(new uint8_t[pitch_ * height_ != 0 ? pitch_ * height_ : 4]);
  std::memset(pixels_.get(), 0, pitch_ * height_);
}

Surface::~Surface() {
  // The owner is told while the pixels and the chain still exist; the members themselves go only
  // after this body.
  if (owner_) owner_->Released(*this);
  chain_.clear();
  if (releaseHook_) releaseHook_();
}

Result Surface::Lock(uint8_t** pixels, int32_t* pitch) { return Lock(pixels, pitch, 0, height_); }

// The rows asked for do not move the pointer, which is to row 0 in any case. They only set the
// range that Unlock reports as written, so a caller that writes outside them must call WidenLock.
Result Surface::Lock(uint8_t** pixels, int32_t* pitch, uint32_t top, uint32_t bottom) {
  if (const Result fault = CheckFault(FaultKind::SurfaceLock)) return fault;
  if (lost_) return kSurfaceLost;
  if (locked_) return kSurfaceBusy;
  FetchFromOwner();
  locked_ = true;
  lockTop_ = std::min(top, height_);
  // The top is limited first because std::clamp needs its low bound to be no greater than its high
  // one. With a height of 100, rows 120 to 130 become the empty range 100 to 100.
  lockBottom_ = std::clamp(bottom, lockTop_, height_);
  *pixels = pixels_.get();
  *pitch = static_cast<int32_t>(pitch_);
  return kOk;
}

// Grows the range to cover both the old rows and the new: 10 to 20 widened by 40 to 50 reports 10
// to 50.
void Surface::WidenLock(uint32_t top, uint32_t bottom) {
  if (!locked_ || bottom <= top) return;
  bottom = std::min(bottom, height_);
  // An empty range is replaced, not merged; otherwise 0 to 0 widened by 40 to 50 would report rows
  // 0 to 50.
  if (lockBottom_ <= lockTop_) {
    lockTop_ = top;
    lockBottom_ = bottom;
    return;
  }
  lockTop_ = std::min(lockTop_, top);
  lockBottom_ = std::max(lockBottom_, bottom);
}

Result Surface::Unlock() {
  if (!locked_) return kSurfaceNotLocked;
  locked_ = false;
  WrittenRows(lockTop_, lockBottom_);
  Show();
  return kOk;
}

Result Surface::Restore() {
  if (const Result fault = CheckFault(FaultKind::SurfaceRestore)) return fault;
  lost_ = false;
  return kOk;
}

// Holds plain pointers that it does not own, in a list separate from the flip chain. Null, the
// surface itself and a duplicate are refused.
Result Surface::AddAttachedSurface(Surface* surface) {
  if (const Result fault = CheckFault(FaultKind::SurfaceAttach)) return fault;
  if (!surface || surface == this) return kInvalidParams;
  if (std::find(attached_.begin(), attached_.end(), surface) != attached_.end()) return kInvalidParams;
  attached_.push_back(surface);
  return kOk;
}

Result Surface::DeleteAttachedSurface(Surface* surface) {
  const auto it = std::find(attached_.begin(), attached_.end(), surface);
  if (it == attached_.end()) return kInvalidParams;
  attached_.erase(it);
  return kOk;
}

Result Surface::Describe(SurfaceDesc* desc) const {
  if (const Result fault = CheckFault(FaultKind::SurfaceDescribe)) return fault;
  *desc = SurfaceDesc{};
  desc->flags = kSdCaps | kSdWidth | kSdHeight | kSdPixelFormat;
  desc->width = width_;
  desc->height = height_;
  desc->caps = caps_;
  desc->pitch = static_cast<int32_t>(pitch_);
  DescribePixelFormat(format_, desc);
  return kOk;
}

// A callback that returns false ends the walk early, which still counts as success.
Result Surface::EnumAttachedSurfaces(AttachedCallback callback, void* context) {
  if (const Result fault = CheckFault(FaultKind::SurfaceEnumAttached)) return fault;
  // A copy: the callback may detach what it is given.
  const std::vector<Surface*> list = attached_;
  for (Surface* surface : list) {
    if (!callback(surface, context)) break;
  }
  return kOk;
}

namespace {

// Cuts a rectangle to the surface; false when nothing is left.
bool ClipTo(Rect& r, uint32_t width, uint32_t height) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min<int32_t>(r.right, static_cast<int32_t>(width));
  r.bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(height));
  return r.left < r.right && r.top < r.bottom;
}

// Right and bottom are exclusive, so a rectangle that ends exactly at the width is inside; an
// empty or inverted one is not.
bool Inside(const Rect& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= static_cast<int32_t>(width) &&
         r.bottom <= static_cast<int32_t>(height);
}

}  // namespace

Result Surface::SetPalette(Palette3D* palette) {
  if (const Result fault = CheckFault(FaultKind::SurfaceBlit)) return fault;
  if (format_ != PixelFormat::Pal8) return kInvalidPixelFormat;
  palette_ = palette;
  return kOk;
}

// Only stores the range. Blit goes by the key passed to it as an argument.
Result Surface::SetColorKey(uint32_t low, uint32_t high) {
  if (const Result fault = CheckFault(FaultKind::SurfaceBlit)) return fault;
  hasColorKey_ = true;
  colorKeyLow_ = low;
  colorKeyHigh_ = high;
  return kOk;
}

// The colour is already in the surface's own format: the low byte is used at 8 bits, the low 16
// bits otherwise. With a clipper the rectangle is cut to the surface, and nothing left is success;
// without one it must lie inside.
Result Surface::ColourFill(const Rect* rect, uint32_t colour) {
  if (const Result fault = CheckFault(FaultKind::SurfaceBlit)) return fault;
  if (lost_) return kSurfaceLost;
  if (locked_) return kSurfaceBusy;
  Rect r = rect ? *rect : Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (clipper_) {
    if (!ClipTo(r, width_, height_)) return kOk;
  } else if (!Inside(r, width_, height_)) {
    return kInvalidRect;
  }
  // A fill of the whole surface needs none of the device's pixels.
  const bool whole =
      r.left == 0 && r.top == 0 && r.right == static_cast<int32_t>(width_) && r.bottom == static_cast<int32_t>(height_);
  if (owner_) whole ? owner_->Discard(*this) : owner_->Fetch(*this);
  const uint32_t bytes = BytesPerPixel(format_);
  const uint16_t value = static_cast<uint16_t>(colour);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = pixels_.get() + static_cast<size_t>(y) * pitch_;
    if (bytes == 1) {
      std::memset(row + r.left, static_cast<uint8_t>(colour), static_cast<size_t>(r.right - r.left));
      continue;
    }
    for (int32_t x = r.left; x < r.right; ++x) std::memcpy(row + x * 2, &value, 2);
  }
  WrittenRows(static_cast<uint32_t>(r.top), static_cast<uint32_t>(r.bottom));
  Show();
  return kOk;
}

// Copies between 16-bit surfaces of one format, stretching where the sizes differ. The source
// rectangle must lie inside its surface even with a clipper, which only lets the destination hang
// over the edge.
Result Surface::Blit(const Rect* destination, Surface* source, const Rect* sourceRect, const uint16_t* colourKey) {
  if (const Result fault = CheckFault(FaultKind::SurfaceBlit)) return fault;
  if (!source) return kInvalidParams;
  if (lost_ || source->lost_) return kSurfaceLost;
  if (locked_ || source->locked_) return kSurfaceBusy;
  if (source->format_ != format_ || BytesPerPixel(format_) != 2) return kInvalidPixelFormat;
  const Rect s = sourceRect ? *sourceRect
                            : Rect{0, 0, static_cast<int32_t>(source->width_), static_cast<int32_t>(source->height_)};
  const Rect d = destination ? *destination : Rect{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (!Inside(s, source->width_, source->height_) || d.left >= d.right || d.top >= d.bottom) return kInvalidRect;
  // Only the cut part is written, but d stays whole because source positions are measured from it.
  // With d from -10 to 90 and s from 0 to 100, column 0 reads source column 10.
  Rect cut = d;
  if (clipper_) {
    if (!ClipTo(cut, width_, height_)) return kOk;
  } else if (!Inside(d, width_, height_)) {
    return kInvalidRect;
  }
  source->FetchFromOwner();
  // A keyed blit leaves some pixels as they were, and a blit from itself reads its own, so neither
  // may discard the old contents.
  const bool whole = !colourKey && cut.left == 0 && cut.top == 0 && cut.right == static_cast<int32_t>(width_) &&
                     cut.bottom == static_cast<int32_t>(height_) && source != this;
  if (owner_) whole ? owner_->Discard(*this) : owner_->Fetch(*this);
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  // The present's case: another surface at 1:1 without a key, row by row.
  if (dw == sw && dh == sh && !colourKey && source != this) {
    for (int32_t y = cut.top; y < cut.bottom; ++y) {
      std::memcpy(pixels_.get() + static_cast<size_t>(y) * pitch_ + cut.left * 2,
                  source->pixels_.get() + static_cast<size_t>(s.top + y - d.top) * source->pitch_ +
                      (s.left + cut.left - d.left) * 2,
                  static_cast<size_t>(cut.right - cut.left) * 2);
    }
    WrittenRows(static_cast<uint32_t>(cut.top), static_cast<uint32_t>(cut.bottom));
    Show();
    return kOk;
  }
  // A copy of the source rows first, so a blit within one surface reads
  // what was there before it.
  std::vector<uint16_t> from(static_cast<size_t>(sw * sh));
  // The copy is packed without pitch padding, so pixel x of row y is at y * sw + x.
  for (int64_t y = 0; y < sh; ++y) {
    std::memcpy(&from[static_cast<size_t>(y * sw)],
                source->pixels_.get() + static_cast<size_t>(s.top + y) * source->pitch_ + s.left * 2,
                static_cast<size_t>(sw) * 2);
  }
  for (int32_t y = cut.top; y < cut.bottom; ++y) {
    // Integer division picks the nearest source row at or before the exact position: 10 rows
    // stretched over 20 make destination row 5 read row 2. As y - d.top is below dh, the result
    // stays below sh.
    const int64_t sy = (y - d.top) * sh / dh;
    uint8_t* row = pixels_.get() + static_cast<size_t>(y) * pitch_;
    for (int32_t x = cut.left; x < cut.right; ++x) {
      const uint16_t pixel = from[static_cast<size_t>(sy * sw + (x - d.left) * sw / dw)];
      if (colourKey && pixel == *colourKey) continue;
      std::memcpy(row + x * 2, &pixel, 2);
    }
  }
  WrittenRows(static_cast<uint32_t>(cut.top), static_cast<uint32_t>(cut.bottom));
  Show();
  return kOk;
}

// Without a target the memory rotates: front F with chain A, B becomes front A with chain B, F.
// With one, only the two surfaces swap. Just the pointers move, so the surfaces must agree in
// pitch and height.
Result Surface::Flip(Surface* target) {
  if (const Result fault = CheckFault(FaultKind::SurfaceFlip)) return fault;
  if (chain_.empty()) return kInvalidObject;
  if (lost_) return kSurfaceLost;
  if (locked_) return kSurfaceBusy;
  // The whole chain is checked before anything moves, so a refusal leaves every buffer in place.
  for (const auto& buffer : chain_) {
    if (buffer->lost_) return kSurfaceLost;
    if (buffer->locked_) return kSurfaceBusy;
  }
  // The surfaces keep their identities; their memory moves along the chain,
  // so a device drawing into one of them gets its new pixels.
  FetchFromOwner();
  for (const auto& buffer : chain_) buffer->FetchFromOwner();
  const auto moved = [this] {
    WrittenRows(0, height_);
    for (const auto& buffer : chain_) buffer->WrittenRows(0, buffer->height_);
    Show();
  };
  if (target) {
    const bool inChain =
        std::any_of(chain_.begin(), chain_.end(), [target](const auto& b) { return b.get() == target; });
    if (!inChain) return kInvalidParams;
    std::swap(pixels_, target->pixels_);
    moved();
    return kOk;
  }
  std::unique_ptr<uint8_t[]> front = std::move(pixels_);
  pixels_ = std::move(chain_.front()->pixels_);
  for (size_t i = 0; i + 1 < chain_.size(); ++i) chain_[i]->pixels_ = std::move(chain_[i + 1]->pixels_);
  chain_.back()->pixels_ = std::move(front);
  moved();
  return kOk;
}

// The caller keeps x and y inside the surface. An 8-bit surface yields the palette index, the
// others the raw 16-bit value.
uint32_t Surface::PixelAt(uint32_t x, uint32_t y) const {
  FetchFromOwner();
  if (BytesPerPixel(format_) == 1) return pixels_[y * pitch_ + x];
  uint16_t value;
  std::memcpy(&value, pixels_.get() + y * pitch_ + x * 2, 2);
  return value;
}

void DescribePixelFormat(PixelFormat format, SurfaceDesc* desc) {
  desc->masks = PixelMasksOf(format);
  desc->bitCount = BytesPerPixel(format) * 8;
  desc->pixelFlags = format == PixelFormat::Pal8 ? kPfPaletteIndexed8 : kPfRgb;
  if (desc->masks.alpha) desc->pixelFlags |= kPfAlphaPixels;
}

}  // namespace platform
