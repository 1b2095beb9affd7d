// The SDL video backend: one driver for the window's display. Surfaces are
// CPU memory in 5-6-5; the primary surface is shown through a streaming
// texture, scaled to the window (full screen: the desktop-sized window)
// keeping its aspect ratio, with bars at the sides or top and bottom, and
// sampled by the nearest pixel so the frame's pixels stay crisp. The copy
// runs on the GPU where the GL driver is one, else on SDL's software
// renderer.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../common/VideoBackend.h"
#include "SdlBackend.h"
#include "platform/Screenshot.h"

namespace platform::sdl {
namespace {

SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
int TextureWidth = 0, TextureHeight = 0;
bool FullScreen = false;

// SDL's own 5-6-5 conversion rounds differently from the screenshots, so
// the frame is widened here the screenshots' way (repeating the top bits)
// and the server shows exactly what a screenshot holds.
const uint32_t* WideColours() {
  static const uint32_t* table = [] {
    auto* t = new uint32_t[65536];
    const PixelMasks masks = PixelMasksOf(PixelFormat::Rgb565);
    for (uint32_t p = 0; p < 65536; ++p) {
      uint8_t rgb[3];
      PixelToRgb(static_cast<uint16_t>(p), masks, rgb);
      t[p] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return t;
  }();
  return table;
}

// Frames are paced: by the display's vertical sync where the renderer has
// it, else by waiting out the rest of the game's frame step, so that a page
// that draws little does not take a whole core.
constexpr uint64_t kFrameStepMs = 20;
bool VerticalSync = false;
uint64_t NextFrameDue = 0;

void PaceFrame() {
  if (VerticalSync) return;
  const uint64_t now = SDL_GetTicks64();
  if (NextFrameDue > now) SDL_Delay(static_cast<Uint32>(NextFrameDue - now));
  // A late frame starts the next step from now: no burst to catch up.
  NextFrameDue = std::max(now, NextFrameDue) + kFrameStepMs;
}

// Without a GPU the frame goes straight into the window's own surface
// (shared memory with the X server), scaled and widened in one pass here:
// no renderer, no texture, no second copy.
bool OnWindowSurface = false;

// The window surface's pixels of every 5-6-5 value, widened the
// screenshots' way.
const uint32_t* SurfaceColours(const SDL_PixelFormat* format) {
  static std::vector<uint32_t> table;
  static uint32_t tableFormat = SDL_PIXELFORMAT_UNKNOWN;
  if (tableFormat != format->format) {
    table.resize(65536);
    const PixelMasks masks = PixelMasksOf(PixelFormat::Rgb565);
    for (uint32_t p = 0; p < 65536; ++p) {
      uint8_t rgb[3];
      PixelToRgb(static_cast<uint16_t>(p), masks, rgb);
      table[p] = SDL_MapRGB(format, rgb[0], rgb[1], rgb[2]);
    }
    tableFormat = format->format;
  }
  return table.data();
}

// The source scaled by the nearest pixel to the largest size of its shape
// that fits the window, centred between black bars.
void PresentToSurface(SDL_Window* window, const Surface& primary, const SDL_Rect& source) {
  SDL_Surface* out = SDL_GetWindowSurface(window);
  if (!out || out->format->BytesPerPixel != 4 || out->w <= 0 || out->h <= 0) return;
  const int ow = out->w, oh = out->h;
  int dw = ow, dh = oh;
  if (int64_t{ow} * source.h <= int64_t{oh} * source.w) {
    dh = static_cast<int>(int64_t{ow} * source.h / source.w);
  } else {
    dw = static_cast<int>(int64_t{oh} * source.w / source.h);
  }
  if (dw <= 0 || dh <= 0) return;
  const int dx = (ow - dw) / 2, dy = (oh - dh) / 2;
  static std::vector<int> columns;
  columns.resize(static_cast<size_t>(dw));
  for (int x = 0; x < dw; ++x) columns[x] = static_cast<int>(int64_t{x} * source.w / dw);
  const uint32_t* wide = SurfaceColours(out->format);
  if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return;
  auto* pixels = static_cast<uint8_t*>(out->pixels);
  int lastSource = -1;
  for (int y = 0; y < oh; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * out->pitch);
    if (y < dy || y >= dy + dh) {
      std::memset(row, 0, static_cast<size_t>(ow) * 4);
      continue;
    }
    const int sy = static_cast<int>(int64_t{y - dy} * source.h / dh);
    if (sy == lastSource) {
      std::memcpy(row, pixels + static_cast<size_t>(y - 1) * out->pitch, static_cast<size_t>(ow) * 4);
      continue;
    }
    lastSource = sy;
    std::memset(row, 0, static_cast<size_t>(dx) * 4);
    std::memset(row + dx + dw, 0, static_cast<size_t>(ow - dx - dw) * 4);
    const uint8_t* in = primary.Bytes() + static_cast<size_t>(source.y + sy) * primary.Pitch() + source.x * 2;
    for (int x = 0; x < dw; ++x) {
      uint16_t p;
      std::memcpy(&p, in + columns[x] * 2, 2);
      row[dx + x] = wide[p];
    }
  }
  if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
  SDL_UpdateWindowSurface(window);
}

void Present(const Surface& primary) {
  if (!Renderer && !OnWindowSurface) return;
  SDL_Window* window = CurrentWindow();
  // Full screen shows the whole mode; a window shows the part of the
  // desktop-sized primary under its client area.
  SDL_Rect source{0, 0, static_cast<int>(primary.Width()), static_cast<int>(primary.Height())};
  if (!FullScreen && window) {
    SDL_GetWindowPosition(window, &source.x, &source.y);
    ClientSize(&source.w, &source.h);
    const int right = std::min<int>(source.x + source.w, static_cast<int>(primary.Width()));
    const int bottom = std::min<int>(source.y + source.h, static_cast<int>(primary.Height()));
    source.x = std::max(source.x, 0);
    source.y = std::max(source.y, 0);
    source.w = right - source.x;
    source.h = bottom - source.y;
    if (source.w <= 0 || source.h <= 0) return;
  }
  if (OnWindowSurface) {
    if (window) PresentToSurface(window, primary, source);
    PaceFrame();
    return;
  }
  if (!Texture || TextureWidth != source.w || TextureHeight != source.h) {
    if (Texture) SDL_DestroyTexture(Texture);
    Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, source.w, source.h);
    if (!Texture) return;
    SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_NONE);
    TextureWidth = source.w;
    TextureHeight = source.h;
    SDL_RenderSetLogicalSize(Renderer, source.w, source.h);
  }
  void* out = nullptr;
  int outPitch = 0;
  if (SDL_LockTexture(Texture, nullptr, &out, &outPitch) != 0) return;
  const uint32_t* wide = WideColours();
  for (int y = 0; y < source.h; ++y) {
    const uint8_t* in = primary.Bytes() + static_cast<size_t>(source.y + y) * primary.Pitch() + source.x * 2;
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + static_cast<size_t>(y) * outPitch);
    for (int x = 0; x < source.w; ++x) {
      uint16_t p;
      std::memcpy(&p, in + x * 2, 2);
      row[x] = wide[p];
    }
  }
  SDL_UnlockTexture(Texture);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, Texture, nullptr, nullptr);
  SDL_RenderPresent(Renderer);
  PaceFrame();
}

}  // namespace

const std::vector<VideoDevice>& VideoDevices() {
  static std::vector<VideoDevice>* devices = [] {
    VideoDevice d;
    d.description = "SDL display";
    d.name = "display";
    d.format = PixelFormat::Rgb565;
    d.modes.assign(kOfferedModes, kOfferedModes + kOfferedModeCount);
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
      d.desktop = {static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h), 16};
    } else {
      d.desktop = {1024, 768, 16};
    }
    if (GlDeviceOffered()) {
      d.devices = {GlDeviceInfo()};
      d.caps = kDriverCaps3D;
    }
    return new std::vector<VideoDevice>{d};
  }();
  return *devices;
}

// Full screen without a window manager: the window itself is made to
// cover its display, borderless, and given back its place on leaving.
bool CoveringDisplay = false;
SDL_Rect WindowedPlace{};
bool WindowedBordered = true;

void CoverDisplay(SDL_Window* window) {
  SDL_GetWindowPosition(window, &WindowedPlace.x, &WindowedPlace.y);
  SDL_GetWindowSize(window, &WindowedPlace.w, &WindowedPlace.h);
  WindowedBordered = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
  SDL_Rect bounds{0, 0, 1024, 768};
  SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds);
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_RaiseWindow(window);
  CoveringDisplay = true;
}

void EnterFullScreen(const DisplayMode&) {
  FullScreen = true;
  if (SDL_Window* window = CurrentWindow()) {
    if (WindowManagerRunning(window)) {
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (!CoveringDisplay) {
      CoverDisplay(window);
    }
  }
  SetRelativeMouse(true);
}

void LeaveFullScreen() {
  if (!FullScreen) return;
  FullScreen = false;
  SetRelativeMouse(false);
  SDL_Window* window = CurrentWindow();
  if (!window) return;
  if (!CoveringDisplay) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  CoveringDisplay = false;
  SDL_SetWindowBordered(window, WindowedBordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowSize(window, WindowedPlace.w, WindowedPlace.h);
  SDL_SetWindowPosition(window, WindowedPlace.x, WindowedPlace.y);
}

bool AttachPrimary(Surface& primary) {
  SDL_Window* window = CurrentWindow();
  if (!window) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without a GPU, SDL's GL renderer would run the scaled copy on a CPU
  // rasteriser's threads: the copy goes into the window's own surface on
  // this thread instead (not SDL's texture stand-in for it, which is GL
  // again), or through SDL's software renderer where that surface is not
  // 32-bit.
  if (!Renderer && !OnWindowSurface && !GlDriverIsHardware()) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    OnWindowSurface = surface && surface->format->BytesPerPixel == 4;
    if (!OnWindowSurface) Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (OnWindowSurface) {
    VerticalSync = false;
    NextFrameDue = 0;
    primary.SetPresenter(Present);
    return true;
  }
  if (!Renderer) Renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!Renderer) Renderer = SDL_CreateRenderer(window, -1, 0);
  if (!Renderer) return false;
  SDL_RendererInfo info{};
  VerticalSync = SDL_GetRendererInfo(Renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  NextFrameDue = 0;
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  primary.SetPresenter(Present);
  return true;
}

void DetachPrimary() {
  OnWindowSurface = false;
  if (Texture) SDL_DestroyTexture(Texture);
  Texture = nullptr;
  TextureWidth = TextureHeight = 0;
  if (Renderer) SDL_DestroyRenderer(Renderer);
  Renderer = nullptr;
}

const VideoOps kVideoOps{VideoDevices, EnterFullScreen, LeaveFullScreen, AttachPrimary, DetachPrimary};

}  // namespace platform::sdl
