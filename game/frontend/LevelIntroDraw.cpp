// The level intro's drawing: the interference rows, the map, model and feed
// insets, the emblem, the markers and the frame with its caption.
#include "game/frontend/LevelIntroScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/frontend/GameFlow.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/GameObject.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/resources/GameResources.h"
#include "game/world/LevelController.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"

namespace {

constexpr int32_t kStartText = 358;
constexpr int32_t kFeedFogColour = 116, kFeedGroundColour = 114;
constexpr int16_t kEmblemShape = 98, kBackdropShape = 278;
constexpr int16_t kMarkerGraphic = 685, kFirstStaticGraphic = 191;
constexpr const char* kCameraDisabled = "Camera disabled";

// The inset's rectangle round its screen point, full x full high when open,
// scaled by the transition while it opens or closes.
struct Box {
  int32_t left, top, right, bottom;
};
// State 0 grows with the progress, a change from state 1 to 0 shrinks with it, and other cases
// take the full size. With full 200 and progress 25, an opening inset is 50 wide and starts 25
// left of its point.
Box InsetBox(const InsetView& inset, const Display* display, int32_t full, int32_t fullHigh) {
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  int32_t w = full, h = fullHigh;
  const int32_t p = IntroInset_Progress(inset);
  if (inset.state == 0) {
    w = w * p / 100, h = h * p / 100;
  } else if (inset.state == 1 && inset.targetState == 0) {
    w = w * (100 - p) / 100, h = h * (100 - p) / 100;
  }
  // The far edges are counted from the near ones, so an odd size keeps its last pixel: a width of
  // 51 runs from x - 25 to x + 26.
  return {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
}

// A scale of 32768 keeps the shade and 16384 halves it, 200 becoming 100. The scale must lie in
// 0..32768, or the cast to a byte wraps.
TextLight ScaledLight(int32_t shade, int32_t scale32768) {
  const TextLight base = LevelShadeLight(shade);
  const auto scale = [&](uint8_t c) { return static_cast<uint8_t>(c * scale32768 / 32768); };
  return {scale(base.red), scale(base.green), scale(base.blue), 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

void LevelIntro_DrawStatic(Renderer& renderer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rows) {
  const int32_t height = bottom - top;
  // An empty rectangle draws nothing; this also keeps the modulo by height below from dividing by
  // zero.
  if (height <= 0 || right <= left) return;
  // A negative row count covers each row once, from the top down. Otherwise that many rows are
  // picked at random, and the same row may come up twice.
  const int32_t count = rows < 0 ? height : rows;
  constexpr int32_t kPiece = 32;
  for (int32_t r = 0; r < count; ++r) {
    const int32_t y = rows < 0 ? top + r : top + static_cast<int32_t>(FixMath_Random() % height);
    for (int32_t x = left; x < right; x += kPiece) {
      const auto id = static_cast<int16_t>(kFirstStaticGraphic + (FixMath_Random() & 3));
      const bool mirrored = FixMath_Random() & 1;
      // The last piece is cut at the right edge: a width of 100 gives pieces of 32, 32, 32 and 4.
      const int32_t end = std::min(x + kPiece, right);
      ScreenQuad quad;
      // Swapping the two x ends mirrors the graphic, so the four graphics give eight different
      // looks.
      ScreenQuad_Set(&quad, mirrored ? end : x, y, mirrored ? x : end, y + 1, TextLight{128, 128, 128, 0});
      for (uint32_t& depth : quad.depth) depth = 0x8001;
      Renderer_CallQuadStretchedLit(renderer, quad, Game_GetGraphic(id), true);
    }
  }
}

// The map is drawn at its own size and only clipped to the inset's box, so opening the inset
// uncovers the map rather than stretching it.
void LevelIntroScreen::DrawMapInset(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetMap];
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t s = 45 * w / 100;
  // The height keeps the layout's proportions, or makes a square while the layout has no width. On
  // a display 640 wide s is 288, and a 4:3 layout makes the inset 216 high.
  const int32_t high = LayoutWidth ? s * LayoutHeight / LayoutWidth : s;
  const Box box = InsetBox(inset, display, s, high);
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  renderer.SetClipRect(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
                       static_cast<int16_t>(box.bottom));
  // Zoom is a 16-bit fraction added to a base of 40 percent of the display's width: 0 gives 40
  // percent, 0x8000 gives 50 + 40 = 90, which is 576 on a display 640 wide.
  const int32_t side = w * (((int32_t(zoom) * 100) >> 16) + 40) / 100;
  RadarMap_DrawOverview(flow->world.level.radarMap, renderer, x, y, side, side, time * 4,
                        static_cast<uint16_t>(cameraX), static_cast<uint16_t>(cameraZ), false);
  // The clip goes back to the whole display, or whatever is drawn next would be cut to this inset.
  renderer.SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
}

void LevelIntroScreen::DrawModelInset(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetModel];
  if (!Showing(inset) || !model.bytes) return;
  // The model's argument is six 16-bit values, set by briefing step kind 2; Briefing::Step has
  // already checked that 12 bytes are there.
  ByteReader r(model.bytes, 12, kDataCorrupt, "Level");
  const int16_t shapeId = r.I16(), modelX = r.I16(), modelY = r.I16(), distance = r.I16();
  const int16_t offsetX = r.I16(), offsetY = r.I16();
  const auto* shape = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, shapeId));
  if (!shape) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  View_SetPreviewLight();
  view.drawList = &renderer;
  view.centreX = x + w * offsetX / 1000;
  // Offsets are thousandths of the display and a positive one moves the model up, with a further
  // quarter of the height added. At height 480 an offset of 100 raises it by 48 + 120.
  view.centreY = y - h * offsetY / 1000 - 25 * h / 100;
  // The depth adds the shape's first 16-bit word, low byte first, so the distance depends on the
  // shape as well as on the step.
  const int32_t D = distance + static_cast<int16_t>(shape[0] | (shape[1] << 8)) + 600;
  // F grows by 16 for each millisecond of modelClock and reaches its cap after 2048 of them.
  const int32_t F = static_cast<int32_t>(std::min<uint32_t>(32767, modelClock * 16));
  const int32_t E = D + (F * 1500) / 32768;
  view.camera.position = {0, 2 * D / 5, 0};
  // The model stands at depth D while the fog ends at D - 100 at first, so it starts hidden. As E
  // climbs to D + 1499 the fog's start passes D as well, and the model comes out clear. Resetting
  // modelClock plays this again.
  view.fogStart = E - 1000;
  view.fogEnd = E - 100;
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  Matrix turn = IdentityMatrix;
  // 65536 is a full turn, so at four units a millisecond the model goes round in about 16.4
  // seconds.
  turn.RotateY(time * 4);
  DefaultValueSource source;
  source.item.placement = {{modelX, modelY, D}, turn};
  source.item.shape = shapeId;
  Model_DrawGraphic(view, source.item);
}

// Draws the scene from the fly camera into the inset with static rows over it, or, while the feed
// is off, static alone with a blinking caption.
void LevelIntroScreen::DrawFeed(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetFeed];
  if (!Showing(inset)) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const Box box = InsetBox(inset, display, 34 * w / 100, 38 * h / 100);
  // Just after opening begins the box is still empty. Leaving here, before the clip is changed,
  // means nothing has to be restored.
  if (box.right <= box.left || box.bottom <= box.top) return;
  renderer.SetClipRect(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
                       static_cast<int16_t>(box.bottom));
  if (!feedOff) {
    // The box's present width as a percentage of its full width, or 0 on a display too narrow to
    // have one. At 640 wide the full width is 217, so a box of 108 gives 49, and the projection
    // scales shrink to match.
    const int32_t size = 34 * w / 100 ? (box.right - box.left) * 100 / (34 * w / 100) : 0;
    // A copy, so the feed's centre, clip, scales and fog do not spill into the shared view that
    // Draw has set up.
    RenderView view = flow->view ? *flow->view : GameRenderView;
    view.drawList = &renderer;
    view.centreX = (box.left + box.right) / 2;
    view.centreY = (box.top + box.bottom) / 2;
    // The view's clip zones run from the display's corner; the renderer's
    // clip keeps the drawing inside the inset.
    view.clipWidth = box.right;
    view.clipHeight = box.bottom;
    view.projectionScaleX = LayoutWidth * size / 100;
    view.projectionScaleY = LayoutHeight * size / 100;
    Matrix m = IdentityMatrix;
    m.RotateY(heading);
    // 0x1000 of 65536 tilts the camera by 22.5 degrees, on top of its heading.
    m.RotateX(0x1000);
    view.camera = {{cameraX, cameraY, cameraZ}, m};
    view.fogStart = 0x1800;
    view.fogEnd = 0x1A00;
    if (const void* colour = Resource_Entry(ResourceTable::Colour, kFeedFogColour)) {
      const auto* c = static_cast<const uint8_t*>(colour);
      view.fogColour = static_cast<uint32_t>(c[0] | (c[1] << 8));
    }
    if (view.projection) Landscape_SetupView(*view.projection);
    RenderView_Publish(view);
    CurrentViewState.camera = view.camera;
    CurrentViewState.wrapShift = 16;
    if (Resource_Entry(ResourceTable::Shape, kBackdropShape)) {
      DefaultValueSource source;
      // The backdrop takes the camera's x and z, so it travels with the camera and its edge is not
      // reached by flying.
      source.item.placement.position = {cameraX, Level_HasRecord() ? Level_GetViewParam() : 0, cameraZ};
      source.item.shape = kBackdropShape;
      Model_DrawGraphic(view, source.item);
    }
    // A flat quad fills the lower half of the box with the ground colour. It is drawn ahead of the
    // landscape, which then covers it wherever there is terrain.
    PrimitiveRecordWriter quad(kPrimFlat, 4);
    const auto l = static_cast<int16_t>(box.left), r = static_cast<int16_t>(box.right);
    const auto t = static_cast<int16_t>((box.top + box.bottom) / 2), b = static_cast<int16_t>(box.bottom);
    quad.Colour(LevelColour(kFeedGroundColour))
        .Vertex(0, l, t, 0x7FFF)
        .Vertex(1, r, t, 0x7FFF)
        .Vertex(2, r, b, 0x7FFF)
        .Vertex(3, l, b, 0x7FFF);
    quad.Draw(renderer);
    Landscape_Draw(&renderer, view, GameClock.ticks);
    flow->world.objects.DrawPrePass();
    flow->world.objects.Draw(view);
    // The scene is flushed before the static is queued, so the rows lie over it.
    renderer.Flush();
    renderer.Reset();
    // The number of rows follows the time left of the burst: 500000 gives 250 rows, thinning to
    // none as Interference counts it down.
    LevelIntro_DrawStatic(renderer, box.left, box.top, box.right, box.bottom,
                          static_cast<int32_t>(interference / 2000));
  } else {
    LevelIntro_DrawStatic(renderer, box.left, box.top, box.right, box.bottom, -1);
    // Refilled at each draw while the feed is off, so a feed that comes back without a new burst
    // still starts with about 125 rows and clears gradually.
    interference = 250000;
    renderer.Flush();
    renderer.Reset();
    // The caption shows for 25 ticks and is gone for the next 25.
    if ((GameClock.ticks / 25) & 1)
      LevelDrawText(renderer, kCameraDisabled, (box.left + box.right) / 2, (box.top + box.bottom) / 2,
                    LevelShadeLight(kTextShade), true);
  }
  renderer.SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
}

void LevelIntroScreen::DrawEmblem(Display* display, Renderer& renderer) {
  if (!Resource_Entry(ResourceTable::Shape, kEmblemShape)) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  int32_t dark = 0;
  // Darkness runs from 32768, black, at time 0 down to 0 at the end of the opening.
  if (time < kOpeningMs) dark = (kOpeningMs - time) * 32768 / kOpeningMs;
  // An outro overrides the opening. The constant is 2000 x 32768, so darkness is 0 with 2000 left
  // on the countdown and rises as it runs down.
  if (outroCountdown) dark = static_cast<int32_t>((65536000 - int64_t(outroCountdown) * 32768) / kOutroMs);
  // Holds the scale passed to ScaledLight within the 0..32768 it needs.
  dark = std::clamp(dark, 0, 32768);
  const TextLight light = ScaledLight(kLightShade, 32768 - dark);
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  view.drawList = &renderer;
  view.centreX = 140 * w / 256;
  // 260/256 puts the centre just below the display's bottom edge, at 487 for a height of 480.
  view.centreY = 260 * h / 256;
  const uint8_t colour[4] = {light.red, light.green, light.blue, 0};
  // With no ambient light the emblem is lit only by the light below, so dimming that light's
  // colour fades the whole model.
  View_SetAmbient(0, 0, 0);
  View_SetLight(FloatVector{-0.5774f, 0.5774f, -0.5774f}, colour);
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  Matrix turn = IdentityMatrix;
  turn.RotateX(0x1000);
  turn.RotateY(time * 4);
  DefaultValueSource source;
  source.item.placement = {{0, 0, 1000}, turn};
  source.item.shape = kEmblemShape;
  Model_DrawGraphic(view, source.item);
}

// Draws one pulsing marker for each death the level allows; a negative limit counts as none.
void LevelIntroScreen::DrawMarkers(Display* display, Renderer& renderer) {
  const uint8_t* graphic = Game_GetGraphic(kMarkerGraphic);
  if (!graphic || !Level_HasRecord()) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t count = std::max(Level_GetDeathLimit(), 0);
  const TextLight base = LevelShadeLight(kLightShade);
  // Markers appear one by one, the first at 2000 ms and another each 500 ms after it, so the third
  // comes at 3000.
  for (int32_t i = 0; i < count && time >= 2000 + 500 * i; ++i) {
    // A pulse takes 65536 / 50, about 1310 ms, and each marker runs 100 ms ahead of the one
    // before, so the pulse travels along the row.
    const int32_t sine = SineTable_Lookup(((time + 100 * i) * 50) & 0xFFFF);
    // The shade swings between a quarter and three quarters of its value: 200 moves between about
    // 50 and 150.
    const auto pulse = [&](uint8_t c) { return static_cast<uint8_t>(c / 2 + (c / 4) * sine / 32768); };
    // The spacing equals the marker's width, 10/256 of the display, so the markers stand side by
    // side.
    const int32_t cx = w * (35 + 10 * i) / 256, cy = 140 * h / 256;
    const int32_t sw = 10 * w / 256, sh = 14 * h / 256;
    ScreenQuad quad;
    ScreenQuad_Set(&quad, cx - sw / 2, cy - sh / 2, cx - sw / 2 + sw, cy - sh / 2 + sh,
                   TextLight{pulse(base.red), pulse(base.green), pulse(base.blue), 0});
    for (uint32_t& depth : quad.depth) depth = 0x4000;
    Renderer_CallQuadStretchedLit(renderer, quad, graphic, false);
  }
}

// Builds the picture in layers from back to front: tilted map, map and model insets, feed, panel
// and text, emblem, then the markers or the outro's caption. Each layer is flushed before the next
// begins, so later ones lie on top.
void LevelIntroScreen::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  // Animate clears the flag, so nothing is drawn until the insets and camera have been stepped
  // once.
  if (waitingForFirstUpdate || !display) return;
  Game_BeginDraw(display);
  Renderer* renderer = display->GetRenderer();
  if (!renderer) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  RenderView& view = flow->view ? *flow->view : GameRenderView;
  view.camera = {{0, 0, 0}, IdentityMatrix};
  view.drawList = renderer;
  view.projectionScaleX = LayoutWidth;
  view.projectionScaleY = LayoutHeight;
  view.clipWidth = w;
  view.clipHeight = h;
  view.centreX = w / 2;
  view.centreY = h / 2;
  // The insets' drawing publishes views of its own, so the plain full-display view is kept here
  // for the frames, panels and menus.
  const RenderView saved = view;
  const auto begin = [&] {
    renderer->Reset();
    renderer->SetDepthScale(nullptr);
  };
  // The tilted map.
  begin();
  RadarMap_DrawPerspective(display, ScreenPoint{static_cast<int16_t>(-w / 8), static_cast<int16_t>(h / 2)}, 7 * w / 10,
                           static_cast<uint32_t>(time));
  renderer->Flush();
  // The map overview and the model.
  begin();
  if (Showing(insets[kInsetMap])) {
    DrawMapInset(display, *renderer);
    // The frame is drawn after the inset's contents so that it lies over their edges.
    InsetView_Draw(&insets[kInsetMap], display, &saved);
  }
  if (Showing(insets[kInsetModel])) {
    DrawModelInset(display, *renderer);
    InsetView_Draw(&insets[kInsetModel], display, &saved);
  }
  renderer->Flush();
  // The camera's feed.
  begin();
  if (Showing(insets[kInsetFeed])) {
    DrawFeed(display, *renderer);
    InsetView_Draw(&insets[kInsetFeed], display, &saved);
  }
  renderer->Flush();
  // The player's panel and the briefing's text.
  begin();
  InsetView_Draw(&insets[kInsetPanel], display, &saved);
  renderer->Flush();
  // The frame shows while the panel opens, but its menu waits until it is fully open; Animate
  // updates the panel under the same condition.
  if (player && FullyOpen(insets[kInsetPanel])) player->panels.Draw(display, &saved);
  if (Showing(insets[kInsetText])) {
    begin();
    InsetView_Draw(&insets[kInsetText], display, &saved);
    renderer->Flush();
    if (FullyOpen(insets[kInsetText])) briefingMenus.Draw(display, &saved, reinterpret_cast<uintptr_t>(this));
  }
  // The emblem.
  begin();
  DrawEmblem(display, *renderer);
  renderer->Flush();
  if (outroCountdown) {
    TextRecord record;
    const char* text = LevelText(kStartText);
    if (Game_Font0Text(&record, text, w / 2 - LevelTextWidth(text) / 2, h / 2, LevelShadeLight(kTextShade))) {
      record.flags = kTextReveal;
      record.wrapWidth = w;
      // The reveal runs on the time since Skip started the countdown, so the caption begins to
      // appear as the outro begins.
      record.revealTime = kOutroMs - static_cast<int32_t>(outroCountdown);
      Font_DrawTextWrapped(*renderer, &record);
    }
    display->Unlock();
    return;
  }
  DrawMarkers(display, *renderer);
  display->Unlock();
}

DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {WorldModule_Open, WorldModule_Close})
