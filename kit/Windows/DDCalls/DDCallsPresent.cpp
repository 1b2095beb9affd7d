// The per-frame operations on an open display: lock, present, clear, and
// the image surfaces that the 3D renderer's sprites are blitted from.
#include <cstring>
#include <map>
#include <new>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/core/Catch.h"
#include "platform/WindowShape.h"

// Carries frames from drawing to the screen and keeps images ready for blitting. A frame runs from
// Lock, which exposes the back buffer's pixels, to Present, which unlocks, ends the scene, and
// flips or blits the buffer to the primary before drawing moves to the next one. A non-null
// frameBuffer is the mark of a held lock that these calls share. Image records live both in a
// handle map and in this ring, whose head points to itself when empty; releasing their surfaces
// keeps the records, so a handle can be filled again after a mode change.
constinit ImageSurfaceRecord DDCalls_ImageSurfaces{&DDCalls_ImageSurfaces, &DDCalls_ImageSurfaces, nullptr};

namespace {

// Image-surface records by handle; handles are never reused.
std::map<uint32_t, ImageSurfaceRecord*>& ImageHandles() {
  // Allocated once and not destroyed, so lookups still work while other static objects are being
  // torn down at exit.
  static auto* handles = new std::map<uint32_t, ImageSurfaceRecord*>;
  return *handles;
}
// Starts at 1, so a field holding 0 finds no record and is given a new handle when it is cached.
constinit uint32_t NextImageHandle = 1;

bool Failed(platform::Result result) { return (result & 0x80000000u) != 0; }

// Gives raised results one path that the compiler knows does not return, so callers need no return
// after it.
[[noreturn]] void Raise(platform::Result result, const char* file, int32_t line) {
  Status_Throw(DDCalls_MakeStatus(result, file, line));
  __builtin_unreachable();
}
#define DDCALLS_RAISE(result) Raise((result), __FILE__, __LINE__)

void EndOpenScene() {
  if (DDCalls_InScene) DDCalls_EndScene();
}

// Restores every surface of the display from buffer 0 upward.
void RestoreAll(DDCallsDisplay* display) {
  // Slots without a surface are skipped. A failed restore is handed to DDCalls_CheckResult before
  // it counts as an error.
  for (DDCallsBuffer& b : display->buffers) {
    if (!b.surface) continue;
    platform::Result r = b.surface->Restore();
    if (r == platform::kOk) continue;
    r = DDCalls_CheckResult(display, r);
    // Still-drawing here means the check restored the surface itself.
    if (Failed(r) && r != platform::kWasStillDrawing) DDCALLS_RAISE(r);
  }
}

void NextBuffer(DDCallsDisplay* display) {
  // Buffer 0 is the visible surface and is left out of the cycle: three buffers go 1, 2, 1, while
  // with two the index stays at 1. The backBuffer pointer has to follow the index, since drawing
  // goes through it.
  display->currentBuffer = display->currentBuffer + 1 >= display->bufferCount ? 1 : display->currentBuffer + 1;
  display->backBuffer = display->buffers[display->currentBuffer].surface;
}

void PresentWindowed(DDCallsDisplay* display) {
  // Windowed displays share one primary and one clipper, so the clipper is pointed at this
  // display's window before each blit.
  if (DDCalls_PrimaryClipper) DDCalls_PrimaryClipper->SetWindow(display->window);
  platform::Rect client{};
  if (platform::GetClientRect(display->window, &client) != platform::kOk) DDCALLS_RAISE(platform::kFail);
  // An empty client area has nothing to show. Returning here also leaves the current buffer in
  // place, so the same buffer is drawn again.
  if (client.right - client.left <= 0 || client.bottom - client.top <= 0) return;
  int32_t x = 0, y = 0;
  if (platform::ClientToScreen(display->window, &x, &y) != platform::kOk) DDCALLS_RAISE(platform::kFail);
  // The client rectangle is moved to screen coordinates: 640 by 480 with its origin at 100, 80
  // becomes 100, 80, 740, 560. The whole source is blitted to it, whatever size the window has.
  const platform::Rect target{client.left + x, client.top + y, client.right + x, client.bottom + y};
  platform::Surface* primary = display->buffers[0].surface;
  platform::Surface* source = display->buffers[display->currentBuffer].surface;
  if (display->bufferCount == 2) {
    // A surface that keeps being lost or busy must not hang the frame.
    platform::Result r = platform::kOk;
    // With one back buffer the blit is repeated while the surface is lost or busy. Once the
    // attempts run out, the last such result is raised.
    for (int attempt = 0; attempt < kDDCallsRetryLimit; ++attempt) {
      r = primary->Blit(&target, source, nullptr, nullptr);
      if (r == platform::kSurfaceLost) {
        RestoreAll(display);
        continue;
      }
      if (r == platform::kWasStillDrawing) continue;
      if (Failed(r)) DDCALLS_RAISE(r);
      return;
    }
    DDCALLS_RAISE(r);
  }
  // With three buffers a busy result is accepted and drawing moves on to the other back buffer. A
  // lost surface gets one restore and one more try.
  platform::Result r = primary->Blit(&target, source, nullptr, nullptr);
  if (r == platform::kSurfaceLost) {
    RestoreAll(display);
    r = primary->Blit(&target, source, nullptr, nullptr);
  }
  if (Failed(r) && r != platform::kWasStillDrawing) DDCALLS_RAISE(r);
  NextBuffer(display);
}

}  // namespace

// Locks the full height: the range from 0 to the largest row number leaves no row out.
void DDCalls_Lock(DDCallsDisplay* display) { DDCalls_Lock(display, 0, UINT32_MAX); }

void DDCalls_Lock(DDCallsDisplay* display, uint32_t top, uint32_t bottom) {
  // A lock already held is widened to take in the new rows, and the frameBuffer pointer and pitch
  // stay as they are. Locks do not nest: one Unlock ends them all.
  if (display->frameBuffer) {
    if (display->backBuffer) display->backBuffer->WidenLock(top, bottom);
    return;
  }
  // The 3D scene is ended before the processor gets at the pixels.
  EndOpenScene();
  platform::Surface* surface = display->backBuffer;
  if (!surface) DDCALLS_RAISE(platform::kInvalidObject);
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  platform::Result r = DDCalls_CheckResult(display, surface->Lock(&pixels, &pitch, top, bottom));
  // Still-drawing can mean that the check has just restored the surface, so the lock is tried once
  // more. The pointer and pitch are stored only after success, so a failure does not look like a
  // held lock.
  if (r == platform::kWasStillDrawing) r = surface->Lock(&pixels, &pitch, top, bottom);
  if (r != platform::kOk) DDCALLS_RAISE(r);
  display->frameBuffer = pixels;
  display->pitch = pitch;
}

void DDCalls_Unlock(DDCallsDisplay* display) {
  // Does nothing without a lock, so callers may unlock without first asking whether one is held.
  if (!display->frameBuffer) return;
  if (display->backBuffer) display->backBuffer->Unlock();
  display->frameBuffer = nullptr;
}

void DDCalls_Present(DDCallsDisplay* display) {
  // A single buffer is the visible surface: its frame showed as it was drawn.
  if (display->bufferCount <= 1) return;
  // The surface must be neither locked nor inside a scene when it is flipped or blitted.
  DDCalls_Unlock(display);
  EndOpenScene();
  platform::Surface* primary = display->buffers[0].surface;
  if (!primary) DDCALLS_RAISE(platform::kInvalidObject);
  if (display->fullScreen) {
    if (display->bufferCount == 2) {
      // A loss here is met by the next lock.
      primary->Flip(display->buffers[1].surface);
      ++DDCalls_PresentedFrames;
      return;
    }
    // With three buffers the one just drawn is named for the flip, then drawing moves on. Busy is
    // not an error here, and the frame is still counted.
    const platform::Result r = primary->Flip(display->buffers[display->currentBuffer].surface);
    if (Failed(r) && r != platform::kWasStillDrawing) DDCALLS_RAISE(r);
    NextBuffer(display);
    ++DDCalls_PresentedFrames;
    return;
  }
  PresentWindowed(display);
}

namespace {

// The 3D device's clear of the current surface: depth off and writing, and
// the viewport cleared; the results are not examined. The device is pointed
// at the current surface first (after a present it may still draw into the
// surface just shown).
void ClearViewport(DDCallsDisplay* display, uint32_t flags) {
  DDCalls_Unlock(display);
  // Without a device or viewport nothing is cleared, and no error is raised.
  if (!DDCalls_Device || !DDCalls_Viewport) return;
  DDCalls_Retarget(display);
  DDCalls_Device->SetRenderState(platform::rs::ZEnable, 0);
  DDCalls_Device->SetRenderState(platform::rs::ZWriteEnable, 1);
  DDCalls_Viewport->Clear(flags);
}

}  // namespace

void DDCalls_Clear(DDCallsDisplay* display, uint32_t colour) {
  // With a z-buffer, colour and depth are cleared together through the 3D viewport, which takes
  // its colour from the background material. Without one, the back buffer is filled directly.
  if (display->hasZBuffer) {
    // The background material takes each channel's top five bits over 31.
    const auto fraction = [colour](int32_t shift) { return static_cast<float>((colour >> shift) & 31) / 31.0f; };
    if (DDCalls_Background) {
      platform::MaterialData m{};
      // With shifts 11, 6 and 0, the colour 0xF800 gives red 31/31, which is 1.0, and green and
      // blue 0.
      m.diffuse = {fraction(DDCalls_ModuleShifts.red), fraction(DDCalls_ModuleShifts.green),
                   fraction(DDCalls_ModuleShifts.blue), 0.0f};
      m.rampSize = 1;
      DDCalls_Background->SetMaterial(m);
    }
    ClearViewport(display, platform::kClearTarget | platform::kClearZBuffer);
    return;
  }
  platform::Surface* surface = display->backBuffer;
  if (!surface) DDCALLS_RAISE(platform::kInvalidObject);
  platform::Result r = platform::kOk;
  for (int attempt = 0; attempt < kDDCallsRetryLimit; ++attempt) {
    // Only the low 16 bits are used as the fill value. A busy surface is tried again up to the
    // limit; another result ends the loop and is raised if it is a failure.
    r = DDCalls_CheckResult(display, surface->ColourFill(nullptr, colour & 0xFFFF));
    if (r != platform::kWasStillDrawing) break;
  }
  if (Failed(r)) DDCALLS_RAISE(r);
}

void DDCalls_ClearZBuffer(DDCallsDisplay* display) {
  // A display without a z-buffer has no depth to clear, so the call does nothing.
  if (display->hasZBuffer) ClearViewport(display, platform::kClearZBuffer);
}

void DDCalls_FlipToGdi() {
  if (DDCalls_Driver && DDCalls_Driver->directDraw) DDCalls_Driver->directDraw->FlipToGdiSurface();
}

void DDCalls_BltFast(DDCallsDisplay* display, int32_t x, int32_t y, uint32_t image, const platform::Rect& source,
                     uint8_t colourKeyed) {
  const ImageSurfaceRecord* record = DDCalls_ImageSurface(image);
  platform::Surface* target = display->backBuffer;
  if (!target || !record || !record->surface) DDCALLS_RAISE(platform::kInvalidObject);
  // The target has the source's size, so the image is not scaled: a source from 32 to 64 drawn at
  // x 10 ends at 42.
  const platform::Rect at{x, y, x + source.right - source.left, y + source.bottom - source.top};
  // Pixels of value 0 are left out when keyed. Caching writes 0 for index 0 of a keyed image, and
  // the two must agree.
  static constexpr uint16_t kKey = 0;
  const uint16_t* key = colourKeyed ? &kKey : nullptr;
  platform::Result r = DDCalls_CheckResult(display, target->Blit(&at, record->surface, &source, key));
  if (r == platform::kWasStillDrawing) r = target->Blit(&at, record->surface, &source, key);
  if (Failed(r)) DDCALLS_RAISE(r);
}

ImageSurfaceRecord* DDCalls_ImageSurface(uint32_t handle) {
  const auto it = ImageHandles().find(handle);
  return it == ImageHandles().end() ? nullptr : it->second;
}

uint32_t DDCalls_ImageSurfaceCount() { return static_cast<uint32_t>(ImageHandles().size()); }

Status DDCalls_CacheImageSurface(uint32_t* field, const uint8_t* pixels, const uint16_t* palette, uint32_t width,
                                 uint32_t height, uint32_t flags) {
  // The field holds the caller's handle. An unknown handle gets a new record and the field is
  // overwritten; a known one keeps its record, even when its surface has been released.
  ImageSurfaceRecord* record = DDCalls_ImageSurface(*field);
  if (!record) {
    record = new (std::nothrow) ImageSurfaceRecord{};
    if (!record) return &OutOfMemoryStatus;
    record->next = &DDCalls_ImageSurfaces;
    record->previous = DDCalls_ImageSurfaces.previous;
    DDCalls_ImageSurfaces.previous->next = record;
    DDCalls_ImageSurfaces.previous = record;
    *field = NextImageHandle++;
    ImageHandles()[*field] = record;
  }
  // An image that still has a surface is not copied again, so changed pixels show only after the
  // surface has been released or the handle freed.
  if (record->surface) return nullptr;
  if (!DDCalls_Driver || !DDCalls_Driver->directDraw)
    return DDCalls_MakeStatus(platform::kInvalidObject, __FILE__, __LINE__);
  platform::SurfaceDesc desc;
  desc.flags = platform::kSdCaps | platform::kSdHeight | platform::kSdWidth;
  desc.width = width;
  desc.height = height;
  desc.caps = platform::kCapsOffscreenPlain | (DDCallsOptionSystemMemory ? platform::kCapsSystemMemory : 0);
  platform::Result r = DDCalls_Driver->directDraw->CreateSurface(desc, &record->surface);
  if (r != platform::kOk) {
    // The record and its handle stay registered without a surface, so a later call with the same
    // field tries again.
    record->surface = nullptr;
    return DDCalls_MakeStatus(r, __FILE__, __LINE__);
  }
  // A surface that is not filled must not be taken for a cached image.
  const auto drop = [record](platform::Result failure, int32_t line) {
    delete record->surface;
    record->surface = nullptr;
    return DDCalls_MakeStatus(failure, __FILE__, line);
  };
  uint8_t* out = nullptr;
  int32_t pitch = 0;
  if ((r = record->surface->Lock(&out, &pitch)) != platform::kOk) return drop(r, __LINE__);
  // The smallest nonzero blue, 1 when blue's shift is 0. It stands in for black at indexes other
  // than 0, which would otherwise match the key and vanish.
  const uint16_t darkestBlue = static_cast<uint16_t>(1u << DDCalls_ModuleShifts.blue);
  for (uint32_t row = 0; row < height; ++row) {
    // Source rows lie kImageRowBytes apart whatever the image's width, while the surface's rows
    // follow the pitch that the lock returned.
    const uint8_t* from = pixels + static_cast<size_t>(row) * kImageRowBytes;
    uint8_t* to = out + static_cast<size_t>(row) * pitch;
    // Rows that already hold 16-bit pixels are copied as they are: the palette is not read, and
    // zero pixels are not replaced even for a keyed image.
    if (flags & kImagePixels16) {
      std::memcpy(to, from, static_cast<size_t>(width) * 2);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t index = from[x];
      uint16_t pixel = palette[index];
      if (flags & kImageColourKeyed) {
        // Only index 0 may match the colour key.
        if (index == 0)
          pixel = 0;
        else if (pixel == 0)
          pixel = darkestBlue;
      }
      std::memcpy(to + x * 2, &pixel, 2);
    }
  }
  if ((r = record->surface->Unlock()) != platform::kOk) return drop(r, __LINE__);
  return nullptr;
}

void DDCalls_FreeImageSurface(uint32_t handle) {
  ImageSurfaceRecord* record = DDCalls_ImageSurface(handle);
  if (!record) return;
  // The handle is erased first, so later lookups return null. Freeing an unknown handle, or
  // freeing one twice, does nothing.
  ImageHandles().erase(handle);
  record->previous->next = record->next;
  record->next->previous = record->previous;
  delete record->surface;
  delete record;
}

void DDCalls_ReleaseImageSurfaces() {
  // Drops the surfaces but keeps records, handles and links. Caching through the same handle then
  // builds a surface that suits the new mode.
  for (ImageSurfaceRecord* r = DDCalls_ImageSurfaces.next; r != &DDCalls_ImageSurfaces; r = r->next) {
    delete r->surface;
    r->surface = nullptr;
  }
}
