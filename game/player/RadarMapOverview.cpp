// The level's map drawn whole: the overview of the map page and the level
// start, the map picture in wrapped tiles with the objects, the resource
// sources and the radar markers on it under a sweeping scan band; and the
// preview, the picture turned in a square frame. Both draw through the
// renderer's textured quads, never into the frame buffer.
#include <cstdio>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ParticlePool.h"
#include "game/player/RadarMap.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/FixMath.h"
#include "kit/core/Math3D.h"
#include "kit/font/Font.h"

namespace {

constexpr int16_t kMapPicture = 1463;
constexpr int16_t kPreviewFrame = 670;
constexpr int32_t kMapTint = 59;
constexpr int32_t kScanShade = 14;
constexpr int32_t kSourceShadeBase = 33;
constexpr int32_t kMarkerNumberShade = 36;
// The level start: vehicles show no wake there.
constexpr int32_t kModeLevelStart = 3;
// The word of each corner of the tiles and of the preview's quads.
constexpr int32_t kTileCorner = 32768;
constexpr int32_t kPreviewCorner = 100000;
constexpr uint32_t kNoPerspective = 0x100;
// At most this many tiles a row and a column: a window more than three
// tiles across would show its far parts uncovered, and no caller's window
// is more than a little over one.
constexpr int kMaxTilesPerAxis = 4;

int16_t Cut16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Byte k of a colour word (byte 0 red).
uint32_t Byte(uint32_t word, int k) { return (word >> (8 * k)) & 0xFF; }

// The world point on a tile at (tx, ty) of w x h: x grows to the right,
// z upwards.
struct MapPoint {
  int32_t x, y;
};
MapPoint ToMap(uint16_t X, uint16_t Z, int32_t tx, int32_t ty, int32_t w, int32_t h) {
  const int32_t px = Cut16(static_cast<int32_t>((int64_t(X >> 1) * w) >> 15));
  const int32_t pz = Cut16(static_cast<int32_t>((int64_t(Z >> 1) * h) >> 15));
  return {tx + px, ty + h - pz};
}

// The scan band's place against a world z at time t (ms): 64 units a
// millisecond, the map's 65536 units once every 1.024 s.
uint32_t ScanPhase(uint16_t Z, uint32_t t) { return uint32_t(Z) - 64u * t - 32768u; }

void TexturedQuad(Renderer& renderer, int kind, const uint8_t* graphic, const int32_t (&x)[4], const int32_t (&y)[4],
                  int32_t corner, uint32_t flags, uint32_t tint) {
  PrimitiveRecordWriter quad(kind, 4);
  for (int k = 0; k < 4; ++k) quad.Vertex(k, Cut16(x[k]), Cut16(y[k]), corner);
  quad.Flags(flags).Graphic(graphic);
  if (Primitive_LightMode(kind))
    quad.Light(0, uint8_t(Byte(tint, 0)), uint8_t(Byte(tint, 1)), uint8_t(Byte(tint, 2)), uint8_t(Byte(tint, 3)));
  quad.Draw(renderer);
}

// The tile origins along one axis: the first, the second on the side the
// scroll leaves open, and more while the clip still reaches past them (the
// map wraps, so any number of tiles repeats it).
int Tiles(int32_t first, int32_t size, bool secondBefore, int32_t clipLow, int32_t clipHigh,
          int32_t (&out)[kMaxTilesPerAxis]) {
  out[0] = first;
  out[1] = secondBefore ? first - size : first + size;
  int n = 2;
  int32_t low = secondBefore ? out[1] : first, high = secondBefore ? first : out[1];
  while (n < kMaxTilesPerAxis && (low > clipLow || high + size < clipHigh)) {
    if (low > clipLow) {
      low -= size;
      out[n++] = low;
    } else {
      high += size;
      out[n++] = high;
    }
  }
  return n;
}

}  // namespace

int32_t RadarMap_DrawOverview(RadarMap* map, Renderer& renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t,
                              uint32_t scrollX, uint32_t scrollY, bool showSources) {
  if (!map || w <= 0 || h <= 0) return 0;
  const uint32_t tint = Radar_ShadeWord(kMapTint);
  const uint8_t* picture = Game_GetGraphic(kMapPicture);
  // The scroll point lands on (x, y); the caller's clip makes the window.
  scrollX &= 0xFFFF;
  scrollY &= 0xFFFF;
  const int32_t tx0 = x - static_cast<int32_t>((int64_t(scrollX) * w) >> 16);
  const int32_t ty0 = y + static_cast<int32_t>((int64_t(scrollY) * h) >> 16) - h;
  int16_t clip[4];
  renderer.GetClipRect(clip);
  int32_t columns[kMaxTilesPerAxis], rows[kMaxTilesPerAxis];
  const int nx = Tiles(tx0, w, scrollX < 32767, clip[0], clip[2], columns);
  const int ny = Tiles(ty0, h, scrollY >= 32768, clip[1], clip[3], rows);
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      const int32_t tx = columns[c], ty = rows[r];
      if (picture) {
        const int32_t qx[4] = {tx, tx + w, tx + w, tx}, qy[4] = {ty, ty, ty + h, ty + h};
        TexturedQuad(renderer, kPrimTexLit, picture, qx, qy, kTileCorner, kNoPerspective, tint);
      }
      map->DrawOverviewObjects(renderer, tx, ty, w, h, t, showSources);
    }
  }
  return 0;
}

void RadarMap::DrawOverviewObjects(Renderer& renderer, int32_t tx, int32_t ty, int32_t w, int32_t h, int32_t time,
                                   bool showSources) {
  const auto t = static_cast<uint32_t>(time);
  const uint32_t scan = Radar_ShadeWord(kScanShade);
  const bool levelStart = ParticlePool_GameMode && ParticlePool_GameMode() == kModeLevelStart;
  if (ObjectManager* manager = ObjectManager_Current()) {
    for (ObjectListNode* n = manager->physical.First(); n; n = ObjectList_Next(n)) {
      auto* object = static_cast<DynamicObject*>(n->owner);
      if (!Radar_IsCandidate(*object)) continue;
      PickupSpawner* spawner = object->AsPickupSpawner();
      if (object->AsCaptureItem() && (t / 15) % 2 != 0) continue;
      auto X = static_cast<uint16_t>(object->position.x), Z = static_cast<uint16_t>(object->position.z);
      if (disturbance != 0) {
        X = static_cast<uint16_t>(X + uint32_t(FixMath_Random()) % disturbance);
        Z = static_cast<uint16_t>(Z + uint32_t(FixMath_Random()) % disturbance);
      }
      const MapPoint at = ToMap(X, Z, tx, ty, w, h);
      const uint32_t colour = Radar_GetObjectColour(renderer, *object);
      if (spawner) {
        if (showSources && spawner->itemOffset >= 1 && spawner->itemOffset <= 3)
          RadarMap_DrawMarker(renderer, at.x, at.y, 2 * spawner->count,
                              Radar_ShadeWord(kSourceShadeBase + spawner->itemOffset));
        continue;
      }
      // Brightest just after the band has passed, fading until the next pass.
      const uint32_t b = (ScanPhase(Z, t) >> 8) & 255;
      const auto size = static_cast<int32_t>(int64_t(b) * h / 16384);
      uint32_t c = scan & 0xFF000000u;
      for (int k = 0; k < 3; ++k)
        c |= ((((Byte(scan, k) * b) >> 8) * Radar_ChannelByte(renderer, colour, k)) >> 8) << (8 * k);
      RadarMap_DrawMarker(renderer, at.x, at.y, size, c);
      if (!object->AsPlayerVehicle() || object->lifeState < 3 || levelStart) continue;
      // A V of seven steps behind the vehicle, opening away from its heading.
      const FloatVector& right = object->matrix.row[0];
      const int32_t a = Cut16(static_cast<int32_t>(-16.0f * right.z));
      const int32_t e = Cut16(static_cast<int32_t>(16.0f * right.x));
      for (int32_t k = 0; k < 8; ++k) {
        const int32_t s1 = k * (e / 2 + a), s2 = k * (e - a / 2), s3 = k * (a / 2 + e), s4 = k * (e / 2 - a);
        RadarMap_DrawMarker(renderer, at.x - s1 / 8, at.y + s2 / 8, size, c);
        RadarMap_DrawMarker(renderer, at.x + s4 / 8, at.y + s3 / 8, size, c);
      }
    }
  }
  const uint32_t numberShade = Radar_ShadeWord(kMarkerNumberShade);
  for (RadarMarker* marker = RadarMarker_Next(nullptr); marker; marker = RadarMarker_Next(marker)) {
    const auto X = static_cast<uint16_t>(marker->position.x), Z = static_cast<uint16_t>(marker->position.z);
    const MapPoint at = ToMap(X, Z, tx, ty, w, h);
    if (marker->id == 0) {
      const uint32_t c = uint32_t(marker->red) | uint32_t(marker->green) << 8 | uint32_t(marker->blue) << 16;
      RadarMap_DrawMarker(renderer, at.x, at.y, static_cast<int32_t>(int64_t(marker->radius) * h / 40000), c);
      continue;
    }
    // The number pulses with the scan band.
    const uint32_t p = ScanPhase(Z, t) & 0xFFFF;
    const auto pulse = [&](int k) { return static_cast<uint8_t>((Byte(numberShade, k) * p) >> 15); };
    const TextLight light{pulse(0), pulse(1), pulse(2), 0};
    char text[12];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(marker->id));
    TextRecord record;
    if (Game_Font0Text(&record, text, at.x, at.y, light)) renderer.DrawText(&record);
  }
}

void RadarMap_DrawPerspective(Display* display, ScreenPoint centre, int32_t s, uint32_t angle) {
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  Matrix turn = IdentityMatrix;
  turn.RotateY(static_cast<int32_t>(angle & 0xFFFF));
  const int32_t cx = centre.x, cy = centre.y;
  ShortVector v{};
  turn.MulShortVector(v, ShortVector{Cut16(s), 0, Cut16(s)});
  const int32_t vx = v.x, vz = v.z;
  // Horizontal extents in the display's proportions.
  auto wide = [](int32_t a) {
    return LayoutWidth && LayoutHeight ? static_cast<int32_t>(int64_t(a) * LayoutWidth / LayoutHeight) : a;
  };
  if (const uint8_t* picture = Game_GetGraphic(kMapPicture)) {
    const int32_t ax = 23 * vx / 32, az = 23 * vz / 32;
    const int32_t qx[4] = {cx - wide(ax), cx + wide(az), cx + wide(ax), cx - wide(az)};
    const int32_t qy[4] = {cy - az, cy - ax, cy + az, cy + ax};
    const uint32_t tint = Radar_ShadeWord(kMapTint);
    uint32_t dim = tint & 0xFF000000u;
    for (int k = 0; k < 3; ++k) dim |= (Byte(tint, k) / 4) << (8 * k);
    TexturedQuad(*renderer, kPrimTexLit, picture, qx, qy, kPreviewCorner, 0, dim);
  }
  const uint8_t* frame = Game_GetGraphic(kPreviewFrame);
  if (!frame) return;
  // The square's corners in turn; each quarter runs from the middle of the
  // edge before its corner through the corner to the middle of the next
  // edge, and ends at the centre, as the frame picture is laid out.
  const int32_t kx[4] = {cx - wide(vx), cx + wide(vz), cx + wide(vx), cx - wide(vz)};
  const int32_t ky[4] = {cy - vz, cy - vx, cy + vz, cy + vx};
  for (int q = 0; q < 4; ++q) {
    const int before = (q + 3) % 4, after = (q + 1) % 4;
    const int32_t qx[4] = {(kx[before] + kx[q]) / 2, kx[q], (kx[q] + kx[after]) / 2, cx};
    const int32_t qy[4] = {(ky[before] + ky[q]) / 2, ky[q], (ky[q] + ky[after]) / 2, cy};
    TexturedQuad(*renderer, kPrimTex, frame, qx, qy, kPreviewCorner, 0, 0);
  }
}
