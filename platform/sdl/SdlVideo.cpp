// The SDL video backend: one driver for the window's display. Surfaces are
// CPU memory in 5-6-5; the primary surface is shown through a streaming
// texture, scaled to the window (full screen: the desktop-sized window)
// keeping its aspect ratio, with bars at the sides or top and bottom, and
// sampled by the nearest pixel so the frame's pixels stay crisp.
#include <SDL.h>

#include <algorithm>
#include <cstring>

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

void Present(const Surface& primary) {
  if (!Renderer) return;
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
    if (!No3DRequested()) {
      d.devices = {GlDeviceInfo()};
      d.caps = kDriverCaps3D;
    }
    return new std::vector<VideoDevice>{d};
  }();
  return *devices;
}

void EnterFullScreen(const DisplayMode&) {
  FullScreen = true;
  if (SDL_Window* window = CurrentWindow()) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SetRelativeMouse(true);
}

void LeaveFullScreen() {
  if (!FullScreen) return;
  FullScreen = false;
  SetRelativeMouse(false);
  if (SDL_Window* window = CurrentWindow()) SDL_SetWindowFullscreen(window, 0);
}

bool AttachPrimary(Surface& primary) {
  SDL_Window* window = CurrentWindow();
  if (!window) return false;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
  if (Texture) SDL_DestroyTexture(Texture);
  Texture = nullptr;
  TextureWidth = TextureHeight = 0;
  if (Renderer) SDL_DestroyRenderer(Renderer);
  Renderer = nullptr;
}

const VideoOps kVideoOps{VideoDevices, EnterFullScreen, LeaveFullScreen, AttachPrimary, DetachPrimary};

}  // namespace platform::sdl
