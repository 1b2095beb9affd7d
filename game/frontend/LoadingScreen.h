// The loading screen: while a level's overlays are read the file reader
// calls LoadingScreen_OnProgress, which moves the animation on by the time
// since the last call and draws and presents one whole frame. Three looks:
// the turning loading model with its caption, sixteen flickering bars (the
// first level of a new, loaded or network game) and, in the attract mode, a
// four-part picture that fades in, holds and fades out.
#pragma once

#include <cstdint>

#include "kit/core/File.h"
#include "kit/core/Status.h"

class Display;
class Renderer;
struct RenderView;

inline constexpr int kLoadingBars = 16;

struct LoadingScreen {
  int8_t barLevels[kLoadingBars] = {};  // 0..127
  int32_t totalTime = 0;                // microseconds over every call
  // Set when a new, loaded or network game starts; cleared by the results.
  uint8_t barsLook = 0;
  uint8_t rising = 0;
  uint16_t pulseVariant = 0;  // 0..4, drawn each time the pulse reaches 0
  uint16_t pulse = 0;

  // The loading model's animation channels: 0 total time / 200, 1 the pulse
  // variant, 2 the pulse, 3 channel 0 x 100, 6 one, the others 0.
  int16_t GetValue(uint32_t channel) const;
  // One frame into the target's draw list; dt in microseconds.
  void Draw(Display* display, RenderView* target, int32_t dt, int32_t stage);
};

extern LoadingScreen TheLoadingScreen;
// The clock reading of the last progress call (microseconds).
extern uint64_t LoadingScreenPreviousTime;
// The attract mode's fade timers in milliseconds (fade in, hold, fade out):
// 0 stopped; the level loader starts one at 1 and calls the progress
// routine until it has run its 2000 ms out.
extern int32_t LoadingScreenFadeTimers[3];
inline constexpr int32_t kLoadingFadeMs = 2000;

// The file reader's progress callback (stage 1; the level loader's attract
// loop calls it with stage 0). Always returns success: a failing or missing
// display skips the frame and the load goes on.
Status LoadingScreen_OnProgress(File* file, uint32_t bytes, int32_t stage);
// The attract picture's four quads, queued into the renderer's list.
void LoadingScreen_DrawPicture(Renderer& renderer, int32_t width, int32_t height);
// Unlocks and presents, clearing the next frame to Colour record 32.
void LoadingScreen_Present(Display* display);
// The fade of the attract picture, 0..256, from the running timer.
int32_t LoadingScreen_PictureFade();

// Fills the level start's loading hooks (LevelLoading) with this screen.
void LoadingScreen_RegisterHooks();

// One step of the bars: each is kicked to 127 when the draw's low bits
// (mask) are 0, then loses level * (step >> 13) / 32, or drops to 0 when it
// is not above step >> 13.
void LoadingScreen_StepBars(LoadingScreen& screen, int32_t step, uint32_t kickMask);
