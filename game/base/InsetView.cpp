/*
 * Prepares view records for drawing models on 2-D pages and runs the small animated model of
 * InsetView. InsetView_Update moves the state one step at a time towards its target as the timer
 * runs down. InsetView_Draw places the model, publishes the view and passes the inset along as the
 * model's value source, so that Channel can turn state, timer and turn into the model's animation
 * values. The light and the current view are global, so drawing an inset replaces both.
 */
#include "game/base/InsetView.h"

#include "game/base/DisplayHook.h"
#include "game/base/GameClock.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/ViewState.h"

void View_CopyGlobalView(ViewRecord* view, const Display* display) {
  *view = InsetViewTemplate;
  const int32_t width = display ? static_cast<int32_t>(display->GetWidth()) : 0;
  const int32_t height = display ? static_cast<int32_t>(display->GetHeight()) : 0;
  view->projectionScaleX = LayoutWidth;
  view->projectionScaleY = LayoutHeight;
  view->clipWidth = width;
  view->clipHeight = height;
  view->centreX = width / 2;
  view->centreY = height / 2;
}

namespace {

void SetLight(float x, float y) {
  const uint8_t colour[4] = {128, 128, 128, 0};
  View_SetAmbient(32, 32, 32);
  // With x and y near 0.577 in size, the direction has a length of about 1.
  View_SetLight(FloatVector{x, y, -0.5774f}, colour);
}

}  // namespace

void View_SetPreviewLight() { SetLight(-2365.0f / 4096.0f, 2365.0f / 4096.0f); }

uint16_t InsetView::Channel(uint32_t channel) const {
  const int64_t v = restingLevel;
  // Times are cut to units of 1024 µs. The timer counts down, so part(x) falls from x to 0 during
  // a transition, and a transition time of 0 counts as finished.
  const int64_t t = timer >> 10;
  const int64_t T = transitionTime >> 10;
  const int64_t a = turn;
  const auto part = [&](int64_t x) -> int64_t { return T > 0 ? x * t / T : 0; };
  switch (channel) {
    case 0:
      return static_cast<uint16_t>(GameClock.ticks);
    case 1:
      // Opening runs from 65535 down to the resting level and closing runs back up. With a resting
      // level of 15535 and half the time left, opening gives 15535 + 25000 = 40535.
      if (state == kInsetClosed) return static_cast<uint16_t>(targetState > 0 ? v + part(65535 - v) : 65535);
      if (state == kInsetOpen) return static_cast<uint16_t>(targetState == 0 ? 65535 - part(65535 - v) : v);
      return static_cast<uint16_t>(v);
    case 2:
      if (state == kInsetClosed) return static_cast<uint16_t>(targetState > 0 ? part(65535) : 65535);
      if (state == kInsetOpen) return static_cast<uint16_t>(targetState == 0 ? 65535 - part(65535) : 0);
      return 0;
    case 3:
      // The turn is blended in from 0 on the way from open to talking and out again on the way
      // back.
      if (state == kInsetClosed) return 0;
      if (state == kInsetOpen) return static_cast<uint16_t>(targetState > 1 ? a - part(a) : 0);
      return static_cast<uint16_t>(targetState >= 2 ? a : part(a));
    case 4:
      return extraValue;
    default:
      return 0;
  }
}

// The same 16 bits read as signed: 65535 comes out as -1.
int16_t InsetView::GetValue(const ModelContext&, uint32_t channel) { return static_cast<int16_t>(Channel(channel)); }

IntVector& InsetView::GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) {
  out = position;
  return out;
}

void InsetView_Update(InsetView* inset, int32_t dt) {
  // The state changes when the timer runs out, so a visible transition needs the timer loaded
  // together with targetState; with a timer of 0 the next update changes state at once. Going from
  // closed to talking passes through open and reloads the timer for the second step.
  if (inset->timer > dt) {
    inset->timer -= dt;
  } else if (inset->state == inset->targetState) {
    inset->timer = 0;
  } else {
    inset->state = static_cast<uint8_t>(inset->state < inset->targetState ? inset->state + 1 : inset->state - 1);
    inset->timer = inset->state != inset->targetState ? inset->transitionTime : 0;
  }
  if (inset->turn != inset->targetTurn) {
    // 16-bit arithmetic: the difference as i16, the product in 32 bits.
    const int32_t difference = static_cast<int16_t>(static_cast<uint16_t>(inset->targetTurn - inset->turn));
    // The signed difference takes the shorter way round. A difference of 8192 with dt 16000 gives
    // 8192 * 4000 / 32768 = 1000. The product stays within 32 bits for dt below 262144.
    const int32_t step = difference * (dt / 4) / 32768;
    inset->turn = static_cast<uint16_t>(inset->turn + step);
  }
}

void InsetView_ScreenPoint(const InsetView* inset, const Display* display, int32_t* x, int32_t* y) {
  // The display must not be null here; InsetView_Draw tests it first. Point 512 on a width of 640
  // gives 320.
  const int32_t width = static_cast<int32_t>(display->GetWidth());
  const int32_t height = static_cast<int32_t>(display->GetHeight());
  *x = (inset->pointX * width) >> 10;
  *y = (inset->pointY * height) >> 10;
}

void InsetView_Draw(InsetView* inset, const Display* display, const ViewRecord* cameraView) {
  if (inset->state == kInsetClosed && inset->targetState == kInsetClosed) return;
  if (!display) return;
  SetLight(-2356.0f / 4096.0f, 2356.0f / 4096.0f);
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  if (cameraView) view.drawList = cameraView->drawList;
  // A narrow field of view.
  view.projectionScaleX *= 32;
  view.projectionScaleY *= 32;
  int32_t cx = 0, cy = 0;
  InsetView_ScreenPoint(inset, display, &cx, &cy);
  view.centreX = cx;
  view.centreY = cy;
  inset->graphicId = inset->modelChoice ? 99 : 100;
  // At this depth the 32-fold scale shows the model as large as it would be at 300 under the
  // normal scale, but with flatter perspective.
  inset->position = {0, 0, 9600};
  Matrix m = IdentityMatrix;
  // Angles count 65536 to the turn, so this is a quarter turn, applied before the one that facing
  // selects.
  m.RotateX(-16384);
  switch (inset->facing) {
    case 0:
      m.RotateY(-16384);
      break;
    case 2:
      m.RotateY(16384);
      break;
    case 3:
      m.RotateY(32768);
      break;
    default:
      break;
  }
  inset->orientation = m;
  // Published before the test for a draw list, so the current view changes even when no model is
  // drawn.
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  if (!view.drawList) return;
  const ModelDrawItem item{inset, {inset->position, inset->orientation}, static_cast<int16_t>(inset->graphicId)};
  Model_DrawGraphic(view, item);
}
