/*
 * Paints the screen back to front: the frame picture first, then the text and health bar of the
 * locked target, then the compasses and the centre marker. The vehicle's AiTarget picks the middle
 * part: an object is refreshed and described, a position is looked up in the landscape's
 * furniture, and with neither the vehicle's lock size grows instead. One TargetLines carries the
 * running text height through the describing functions, so the order of their Format calls is the
 * order of the lines on screen.
 */
#include "game/player/StatusScreen.h"

#include <algorithm>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/ItemStation.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ItemSet.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleHud.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/ViewState.h"

namespace {

constexpr int16_t kFrameGraphic = 670;
constexpr int16_t kKeyGraphic = 50;
constexpr int32_t kUnlitCorner = 0x4000;
// Texts of the target lines.
constexpr int32_t kTargetText = 355;
constexpr int32_t kHostileText = 348;
constexpr int32_t kFriendlyText = 349;
constexpr int32_t kStationKindText = 351;
constexpr int32_t kStationNoKindText = 352;
// Base of the stock names: a station of kind 3 reads Text 227.
constexpr int32_t kLevelNameTexts = 224;
// Objects named by this Text are never described.
constexpr uint16_t kUnnamedText = 275;
constexpr uint16_t kItemStationTemplate = 15;
// The furniture state's bit that marks a hostile piece.
constexpr uint8_t kFurnitureHostile = 0x04;
constexpr int32_t kLockGrowth = 50000, kLockLargest = 500000;

// Keeps the low 16 bits by way of unsigned types, so a value out of range wraps (40000 becomes
// -25536).
int16_t Cut16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The frame: one picture drawn four times round the centre, each copy a
// quarter turn further, reaching past the screen's edges.
void DrawFrame(Renderer& renderer, int32_t w, int32_t h) {
  // Half extents of the picture: at h = 480, hh is 360 against a half screen of 240. The width
  // follows the layout's proportions, and a layout height of 0 falls back to a square rather than
  // dividing by zero.
  const int32_t hh = 3 * h / 4;
  const int32_t hw = LayoutHeight ? static_cast<int32_t>(int64_t(LayoutWidth) * hh / LayoutHeight) : hh;
  Hud_DrawQuarterFrame(renderer, kFrameGraphic, w / 2, h / 2, hw, hh, kUnlitCorner);
}

// The centred lines under the screen's centre, 4% of the height apart.
class TargetLines {
 public:
  TargetLines(Renderer& renderer, int32_t w, int32_t h) : renderer(renderer), w(w), h(h), y(h / 2) {}
  // A Text record used as the format of one string.
  void Format(const char* format, const char* argument) {
    // The step comes before the drawing, so the first line lies below the centre where the bar
    // starts: at h = 480 the lines fall at 259, 278 and so on. A line that yields no text record
    // still takes up its step.
    y += 4 * h / 100;
    Overlay_FormatOne(line, sizeof line, format, argument);
    TextRecord record{};
    if (Game_Font0Text(&record, line, w / 2, y, LevelShadeLight(0), true)) renderer.DrawText(&record);
  }

 private:
  Renderer& renderer;
  int32_t w, h, y;
  char line[160];
};

// Adds one step per drawn screen, so from 0 the largest size is reached after ten.
void GrowLock(PlayerVehicle& vehicle) {
  vehicle.hudLockSize = std::min(vehicle.hudLockSize + kLockGrowth, kLockLargest);
}

// Sides 0 and 1 count as friendly to every vehicle, whatever its own side.
bool Friendly(const DynamicObject& object, const PlayerVehicle& vehicle) {
  return object.side == vehicle.side || object.side == 0 || object.side == 1;
}

void DescribeObject(TargetLines& lines, Renderer& renderer, PlayerVehicle& vehicle, DynamicObject* object, int32_t w,
                    int32_t h) {
  if (!object || object->handle == vehicle.handle || object->classParameter == kUnnamedText) return;
  lines.Format("%s:", LevelText(kTargetText));
  // The object's name text, and whether it is friendly, go together.
  if (const uint16_t name = object->classParameter; name != 0) {
    if (const char* text = Menu_Text(name)) {
      lines.Format(text, "");
      lines.Format(LevelText(Friendly(*object, vehicle) ? kFriendlyText : kHostileText), "");
    }
  }
  // The bar is 18% of the height long and centred on w / 2. At h = 480 the length is 86, and 50 of
  // 100 hit points give a share of 33093, so 86 x 33093 >> 16 fills 43 pixels.
  const int32_t length = 18 * h / 100;
  // Zero hit points must be caught here, because the share alone does not reach 0: 0 of 10 would
  // give 5958, a steady bar of about 9%.
  const int32_t fill =
      object->hitPoints == 0
          ? 0
          : static_cast<int32_t>(
                (int64_t(length) * Hud_TargetBarFill(object->hitPoints, object->maxHitPoints, GameClock.ticks)) >> 16);
  Hud_DrawBar(renderer, Cut16(w / 2 - length / 2), Cut16(h / 2), Cut16(fill), Cut16(length), 0, Cut16(h / 100),
              LevelShadeColour(33), LevelShadeColour(0));
  if (object->templateId == kItemStationTemplate)
    if (const ItemStation* station = object->AsItemStation()) {
      if (station->kind != 0)
        lines.Format(LevelText(kStationKindText), LevelText(kLevelNameTexts + station->kind));
      else
        lines.Format(LevelText(kStationNoKindText), "");
    }
}

void DescribePlace(TargetLines& lines, const ShortVector& at) {
  // Item 0 means there is no furniture at the place, and then not even the heading is written.
  const uint16_t item = Landscape_GetFurnitureItem(at.x, at.z);
  if (item == 0) return;
  lines.Format(LevelText(kTargetText), "");
  const ItemInfo* info = Item_GetInfo(item);
  lines.Format(LevelText(info ? info->textId : 0), "");
  // The map data alone marks a piece hostile.
  const uint8_t* entry = Landscape_FindFurniture(Landscape_CurrentMap(), static_cast<uint16_t>(at.x) >> 7,
                                                 static_cast<uint16_t>(at.z) >> 7);
  // A piece without an entry in the map data counts as friendly.
  lines.Format(LevelText(entry && (entry[2] & kFurnitureHostile) ? kHostileText : kFriendlyText), "");
}

}  // namespace

int32_t Hud_TargetBarFill(uint16_t hitPoints, uint16_t maxHitPoints, uint32_t ticks) {
  // Worked in 64 bits: hit points above the maximum leave a negative gap.
  const int64_t gap = ((int64_t(maxHitPoints) - hitPoints) * 65536) / (int64_t(maxHitPoints) + 1);
  const int32_t f = 65536 - static_cast<int32_t>(gap & 0xFFFF);
  if (f < 2048) return (ticks / 15) & 1 ? 2048 : 0;
  return f;
}

int32_t Hud_TextSortKey(DrawList& list, int32_t key) {
  if (!list.IsZBufferEnabled()) return key;
  const uint8_t* graphic = Game_GetGraphic(kKeyGraphic);
  if (!graphic) return key;
  const GraphicRecord record{graphic};
  const uint8_t index = record.TextureIndex(0);
  // The missing texture is tested first, so Entry is not asked for an index that names none. The
  // sum is unsigned to wrap without signed overflow: key 0x1000 becomes 0xC0000800.
  if (index == kNoTexture || (record.Entry(index).flags & 0x39))
    return static_cast<int32_t>(static_cast<uint32_t>(key) / 2 + 0xC0000000u);
  return Texture_SortKey(Texture_StableId(kKeyGraphic, index));
}

void Hud_DrawStatusScreen(PlayerVehicle& vehicle, Display& display, RenderView& view) {
  Renderer* renderer = display.GetRenderer();
  if (!renderer) return;
  const auto w = static_cast<int32_t>(display.GetWidth()), h = static_cast<int32_t>(display.GetHeight());
  view.projectionScaleX = LayoutWidth;
  view.projectionScaleY = LayoutHeight;
  renderer->Reset();
  const uint8_t grey[4] = {128, 128, 128, 0};
  View_SetLight(SunDirection, grey);

  DrawFrame(*renderer, w, h);

  TargetLines lines(*renderer, w, h);
  AiTarget* target = vehicle.GetAiTarget();
  if (!target) {
    GrowLock(vehicle);
  } else {
    if (target->kind == kAiTargetObject) target->Refresh();
    // The kind is read again because Refresh works on the target itself; one that is no longer an
    // object afterwards takes one of the other branches.
    if (target->kind == kAiTargetObject)
      DescribeObject(lines, *renderer, vehicle, target->GetObject(), w, h);
    else if (target->kind == kAiTargetPosition)
      DescribePlace(lines, target->GetPosition());
    else
      GrowLock(vehicle);
  }

  TextRecord text{};
  // Both compasses share this one record; if it cannot be made they are left out, but the centre
  // marker is still drawn.
  if (Game_Font0Text(&text, "", 0, 0, LevelShadeLight(0))) {
    Hud_DrawCompass(vehicle, view, *renderer, text, 15 * w / 100, 4 * h / 100, w / 10, false, false);
    Hud_DrawCompass(vehicle, view, *renderer, text, 4 * w / 100, h / 5, 15 * h / 100, true, false);
  }
  Hud_DrawMarker(*renderer, Cut16(w / 2), Cut16(h / 2), LevelShadeColour(0), 0, 0);
}
