/*
 * Advances and shows one whole frame each time the level loader reports progress, so the clock
 * paces the animation, not the number of calls. LoadingScreen_OnProgress measures the time since
 * the last call, moves the shared TheLoadingScreen on, then draws and presents inside a catch;
 * LoadingModelSource feeds the same state to the model. LoadingScreen_RegisterHooks puts these
 * routines into LevelLoading. The fade timers live outside the screen object and move only in
 * DemoMode.
 */
#include "game/frontend/LoadingScreen.h"

#include <algorithm>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/InsetView.h"
#include "game/base/LevelDraw.h"
#include "game/frontend/GameFlow.h"
#include "game/world/DemoMode.h"
#include "game/world/LevelController.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/Timer.h"
#include "kit/core/ViewState.h"

constinit LoadingScreen TheLoadingScreen{};
constinit uint64_t LoadingScreenPreviousTime = 0;
constinit int32_t LoadingScreenFadeTimers[3] = {0, 0, 0};

namespace {

// The loading model is the player's vehicle, its form and growth the pulse's.
constexpr int16_t kLoadingModelShape = 117;
constexpr int32_t kBarGraphic = 7, kBarShade = 1, kCaptionShade = 4, kPictureShade = 14, kBackgroundColour = 32;
constexpr int32_t kModelCaption = 354, kBarsCaption = 283;
constexpr int32_t kPictureGraphics[4] = {8, 9, 10, 11};

// The loading model's value source: the loading screen's channels, the
// default source's points.
class LoadingModelSource final : public DefaultValueSource {
 public:
  explicit LoadingModelSource(const LoadingScreen& screen) : screen_(screen) {}
  int16_t GetValue(const ModelContext&, uint32_t channel) override { return screen_.GetValue(channel); }

 private:
  const LoadingScreen& screen_;
};

// Counts in units of 8192 microseconds: a step of 16384 gives s = 2, and a level of 127 falls by
// 254 / 32 = 7 to 120. A step under 8192 gives s = 0 and leaves the level as it is. The level
// stays within 0 to 127 as long as s is at most 32.
void StepBar(int8_t& level, int32_t step, uint32_t kickMask) {
  const int32_t s = step >> 13;
  if ((static_cast<uint32_t>(FixMath_Random()) & kickMask) == 0) level = 127;
  level = level > s ? static_cast<int8_t>(level - level * s / 32) : 0;
}

void DrawLoadingModel(LoadingScreen& screen, Display* display, RenderView* target, int32_t height) {
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  view.drawList = target ? target->drawList : nullptr;
  view.centreY = height * 80 / 256;
  View_SetPreviewLight();
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  if (!view.drawList) return;
  LoadingModelSource source(screen);
  Matrix turn = IdentityMatrix;
  // 65536 is a full turn, so the model goes round once in 65536 * 32 microseconds, about 2.1
  // seconds.
  turn.RotateY(screen.totalTime / 32);
  const ModelDrawItem item{&source, {{0, 0, 500}, turn}, kLoadingModelShape};
  Model_DrawGraphic(view, item);
}

}  // namespace

// Channel 0 keeps the low 16 bits and starts over about every 13.1 seconds (65536 * 200
// microseconds); channel 3 runs a hundred times as fast. Values above 32767 come out negative with
// the same bits.
int16_t LoadingScreen::GetValue(uint32_t channel) const {
  const auto time = static_cast<uint16_t>(totalTime / 200);
  switch (channel) {
    case 0:
      return static_cast<int16_t>(time);
    case 1:
      return static_cast<int16_t>(pulseVariant);
    case 2:
      return static_cast<int16_t>(pulse);
    case 3:
      return static_cast<int16_t>(static_cast<uint16_t>(time * 100u));
    case 6:
      return 1;
    default:
      return 0;
  }
}

// The first running timer in order decides, and with none running the fade is 0. At 1000 ms the
// fade in gives 256 * 1000 / 2000 = 128; at 1500 ms the fade out gives 64.
int32_t LoadingScreen_PictureFade() {
  int32_t f = 0;
  if (LoadingScreenFadeTimers[0])
    f = 256 * LoadingScreenFadeTimers[0] / kLoadingFadeMs;
  else if (LoadingScreenFadeTimers[1])
    f = 256;
  else if (LoadingScreenFadeTimers[2])
    f = 256 * (kLoadingFadeMs - LoadingScreenFadeTimers[2]) / kLoadingFadeMs;
  return std::clamp(f, 0, 256);
}

void LoadingScreen_DrawPicture(Renderer& renderer, int32_t width, int32_t height) {
  const TextLight light = LevelShadeLight(kPictureShade, LoadingScreen_PictureFade());
  const int32_t w = width / 4, h = 5 * height / 16;
  const int32_t left = width / 2 - w, top = height / 2 - h;
  for (int k = 0; k < 4; ++k) {
    const int32_t x = left + (k & 1) * w, y = top + (k >> 1) * h;
    ScreenQuad quad;
    ScreenQuad_Set(&quad, x, y, x + w, y + h, light);
    Renderer_CallQuadStretchedLit(renderer, quad, Game_GetGraphic(static_cast<int16_t>(kPictureGraphics[k])), true);
  }
}

void LoadingScreen::Draw(Display* display, RenderView* target, int32_t dt, int32_t) {
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  const auto width = static_cast<int32_t>(display->GetWidth()), height = static_cast<int32_t>(display->GetHeight());
  renderer->Reset();
  renderer->SetZMode(0, 0);
  if (DemoMode) {
    if (!barsLook) {
      LoadingScreen_DrawPicture(*renderer, width, height);
      display->CheckRestore();
      renderer->Flush();
    }
    return;
  }
  if (!barsLook) DrawLoadingModel(*this, display, target, height);
  display->CheckRestore();
  // The queued model has to go out before the bars and the caption are drawn.
  renderer->Flush();
  if (barsLook) {
    const TextLight light = LevelShadeLight(kBarShade);
    const uint8_t* graphic = Game_GetGraphic(kBarGraphic);
    for (int i = 0; i < kLoadingBars; ++i) {
      const int32_t left = width / 2 + 2 * width / 15 - i * width / 60;
      const int32_t half = barLevels[i] * height / 1200, centre = height * 65 / 100;
      ScreenQuad quad;
      ScreenQuad_Set(&quad, left, centre - half, left + width / 80, centre + half, light);
      Renderer_CallQuadStretchedLit(*renderer, quad, graphic, false);
      StepBar(barLevels[i], dt, 15);
    }
  }
  LevelDrawText(*renderer, LevelText(barsLook ? kBarsCaption : kModelCaption), width / 2,
                barsLook ? 33 * height / 100 : height / 2, LevelShadeLight(kCaptionShade), true);
}

void LoadingScreen_Present(Display* display) {
  display->Unlock();
  display->PresentAndClear(LevelColour(kBackgroundColour));
}

Status LoadingScreen_OnProgress(File*, uint32_t, int32_t stage) {
  LoadingScreen& screen = TheLoadingScreen;
  uint64_t now = 0;
  Timer_GetMicroseconds(&now);
  // The difference is cut to 32 bits and read as signed, so a gap of more than about 35 minutes
  // can turn negative and take the lower bound. That bound also gives the fade timers at least 7
  // ms a call, and the upper one keeps a long read from making the animation jump.
  const int32_t dt =
      std::clamp(static_cast<int32_t>(static_cast<uint32_t>(now - LoadingScreenPreviousTime)), 7800, 125000);
  LoadingScreenPreviousTime = now;
  screen.totalTime = static_cast<int32_t>(static_cast<uint32_t>(screen.totalTime) + static_cast<uint32_t>(dt));
  if (screen.rising) {
    const int32_t rise = dt >> 4;
    // Tested before adding because pulse has 16 bits and would wrap past 65535. A full rise takes
    // about 1.05 seconds, a fall half that.
    if (screen.pulse >= 65535 - rise) {
      screen.pulse = 65535;
      screen.rising = 0;
    } else {
      screen.pulse = static_cast<uint16_t>(screen.pulse + rise);
    }
  } else {
    const int32_t fall = dt >> 3;
    // A fresh screen is at 0 and not rising, so the first call lands here and draws the first
    // variant.
    if (screen.pulse <= fall) {
      screen.pulse = 0;
      screen.pulseVariant = static_cast<uint16_t>((FixMath_Random() & 0xFFFF) % 5);
      screen.rising = 1;
    } else {
      screen.pulse = static_cast<uint16_t>(screen.pulse - fall);
    }
  }
  const Status drawn = Catch_Try([&] {
    DisplayHook* hook = Game_GetDisplayHook();
    Display* display = hook ? hook->GetDisplay() : nullptr;
    if (!display) return;
    screen.Draw(display, &GameRenderView, dt, stage);
    LoadingScreen_Present(display);
  });
  Status_Release(drawn);
  // The attract fades run on the loader's calls whatever the frame did, so a
  // missing display or a failing draw cannot hold the attract loop.
  if (DemoMode) {
    for (int32_t& timer : LoadingScreenFadeTimers) {
      if (!timer) continue;
      timer += dt / 1000;
      if (timer > kLoadingFadeMs) timer = 0;
    }
  }
  return nullptr;
}

void LoadingScreen_StepBars(LoadingScreen& screen, int32_t step, uint32_t kickMask) {
  for (int8_t& level : screen.barLevels) StepBar(level, step, kickMask);
}

void LoadingScreen_RegisterHooks() {
  LevelLoading.begin = [] { LoadingScreenFadeTimers[0] = 1; };
  LevelLoading.progress = LoadingScreen_OnProgress;
  // The fade in, the hold and the fade out, each run out in turn.
  LevelLoading.attractFades = [] {
    // Phase 0 is not started here, since begin has already set its timer to 1. DemoMode has to be
    // set for the loop to end, because the progress routine moves the timers only then; at 7 to
    // 125 ms a call, a phase takes between 286 and 16 calls.
    for (int phase = 0; phase < 3; ++phase) {
      if (phase) LoadingScreenFadeTimers[phase] = 1;
      while (LoadingScreenFadeTimers[phase]) LoadingScreen_OnProgress(nullptr, 0, 0);
    }
  };
}
