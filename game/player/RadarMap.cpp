/*
 * Turns the landscape into a small picture of palette indices and draws it as a turning radar with
 * blips over it. Building a RadarMap fills the shared RadarImage once; each scanner draw then
 * rebuilds RadarPalette and looks the picture up through sample tables from resources. The framed
 * view draws a border graphic in place of the ground. Both views finish in the same blip pass,
 * which uses the same heading and distance rules as the ground, so blips and terrain line up. The
 * disturbance value drives the noise, the blips' jitter and, in the scanner, whether blips appear.
 */
#include "game/player/RadarMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/CaptureZone.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/font/Font.h"
#include "kit/resources/ResourceLoaders.h"

// Shared by every RadarMap, so the one built last decides what is shown. A byte is 5 * level +
// ground, with level 0 to 7 and ground 0 to 4, which makes 39 the highest index.
uint8_t RadarImage[kRadarImageSide * kRadarImageSide];
uint16_t RadarPalette[kRadarPaletteSize];

namespace {

constexpr int16_t kFrameGraphic = 678;
constexpr int16_t kMarkerGraphic = 7;
// This colour is not drawn but used as a bit mask: ANDed in after a halving shift, it drops bits
// that slid from one channel into the next.
constexpr int32_t kHalvingMaskColour = 15;
constexpr int32_t kNoiseColours[2] = {32, 60};
constexpr int32_t kFirstTintColour = 98;
constexpr int32_t kFirstBaseColour = 117;
constexpr int32_t kNeutralColour = 89;
constexpr int32_t kMarkerNumberShade = 36;
// The scanner's noise hides the blips from here on.
constexpr uint32_t kBlipsHidden = 0x4000;
// The radar's radius in world units: nearer objects sit inside the disc.
constexpr int32_t kRimDistance = 16384;
// A table this wide or high is not a radar (its sizes would overflow).
constexpr int32_t kLargestHalfSize = 4096;

// Copied with memcpy because a record's bytes need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int16_t Short(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536. The radar's wrapping
// arithmetic relies on this.
int16_t Cut16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// A world coordinate's 16-bit offset from the radar's centre, whatever the
// centre's upper bits: the map wraps at 16 bits.
int16_t Offset16(int16_t at, int32_t from) { return Cut16(static_cast<int32_t>(uint32_t(at) - uint32_t(from))); }

// A Table record's data words and its second block, with their sizes.
struct TableBlocks {
  // Both pointers lead into the resource record and are not owned here. wordCount counts 4-byte
  // words, byteCount single bytes.
  const uint8_t* words = nullptr;
  uint32_t wordCount = 0;
  const uint8_t* bytes = nullptr;
  uint32_t byteCount = 0;
};

// On a missing record this returns false and leaves the output untouched. The two counts open the
// record; the offsets of the two blocks are at bytes 16 and 20.
bool ReadTable(int32_t id, TableBlocks* out) {
  const auto* record = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Table, id));
  if (!record) return false;
  out->wordCount = Word(record);
  out->byteCount = Word(record + 4);
  out->words = RecordOffset_Resolve(record, Word(record + 16));
  out->bytes = RecordOffset_Resolve(record, Word(record + 20));
  return true;
}

int32_t DataWord(int32_t index) {
  TableBlocks t;
  // The unsigned comparison also turns away a negative index, which becomes a huge number.
  if (!ReadTable(0, &t) || t.wordCount <= uint32_t(index)) return 0;
  return static_cast<int32_t>(Word(t.words + 4 * index));
}

// The colour of the channel whose shift count is given, as the top five
// bits of a byte, and the byte put back at the channel's place.
// The layout's counts move a byte channel c to c << (red + 1), c << (green
// + 1) and c >> (blue - 1); a count may be negative.
uint32_t Shift(uint32_t value, int32_t left) { return left >= 0 ? value << left : value >> -left; }
// Inverse of ChannelPixel for the top five bits. With a blue count of 4, pixel bits 0x1F move up
// by 3 to 0xF8, and ChannelPixel moves them back down to 0x1F.
uint32_t ChannelByte(uint32_t pixel, int32_t count, bool blue) {
  return (blue ? Shift(pixel, count - 1) : Shift(pixel, -(count + 1))) & 0xF8;
}
uint32_t ChannelPixel(uint32_t byte, int32_t count, bool blue) {
  return (blue ? Shift(byte, -(count - 1)) : Shift(byte, count + 1)) & 0xFFFF;
}

// Makes eight brightness rows, from 3/8 to 10/8, of five base colours. The row order must match
// the level in RadarImage's bytes. A channel of 96 gives 32 in the first row, 96 in the sixth and
// 120 in the last.
void BuildPalette(const PixelChannelShifts& shifts) {
  const int32_t counts[3] = {shifts.red, shifts.green, shifts.blue};
  for (int32_t k = 3; k <= 10; ++k) {
    for (int32_t i = 0; i < 5; ++i) {
      const uint32_t base = LevelColour(kFirstBaseColour + i);
      uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c) {
        // The cap keeps a channel at 120 or less. Two palette pixels can therefore be added before
        // halving without a carry into the next channel, and the averaged ground leaves room for
        // the tint added to it.
        const uint32_t byte = std::min<uint32_t>(ChannelByte(base, counts[c], c == 2) * k / 8, 127) & 0xF8;
        pixel |= ChannelPixel(byte, counts[c], c == 2);
      }
      RadarPalette[5 * (k - 3) + i] = static_cast<uint16_t>(pixel);
    }
  }
}

// The screen point of a world offset: inside the disc by the sine of the
// distance, on the rim beyond it (where about half the blips flicker, by
// the rotating random word).
struct BlipMapping {
  RadarHeading heading;
  int32_t centreX, centreY, hw, hh;
  uint32_t ticks;
  // Turned one bit for each blip on the rim, so neighbours in the list get different flicker bits.
  // It runs on from the objects to the capture zones.
  uint16_t r;

  // False when the blip flickers off this frame.
  bool Map(int32_t rx, int32_t rz, int32_t* x, int32_t* y, bool* single) {
    int32_t right = 0, forward = 0;
    Radar_Turn(heading, rx, rz, &right, &forward);
    // The squares are quartered before they are added because two full 16-bit squares could
    // overflow 32 bits. Offsets of 3000 and 4000 give 2 * 2500 = 5000.
    int32_t dist = 2 * FixMath_Sqrt(((rx * rx) >> 2) + ((rz * rz) >> 2));
    int32_t k;
    if (dist < kRimDistance) {
      k = SineTable_Lookup(dist);
      *single = false;
    } else {
      r = static_cast<uint16_t>((r >> 1) | (r << 15));
      if (((ticks / 7) & 1) == (r & 1u)) return false;
      // Half scale over half the distance cancels out to exactly the rim, while the product still
      // fits Cut16 for a long diagonal. With right = 20000, distance 20000 and hw = 64, that is
      // 10000 * 64 / 10000 = 64.
      k = 0x4000;
      dist /= 2;
      *single = true;
    }
    // Guards the divisions below. Offsets of one unit also end here, since their quartered squares
    // are 0.
    if (dist == 0) {
      *x = centreX;
      *y = centreY;
      return true;
    }
    *x = centreX + Cut16(static_cast<int32_t>((int64_t(k) * right) >> 15)) * hw / dist;
    *y = centreY - Cut16(static_cast<int32_t>((int64_t(k) * forward) >> 15)) * hh / dist;
    return true;
  }
};

}  // namespace

// The returned pointers lead into the resource records, so nothing is copied. valid is set last,
// after every size has been checked, and callers must test it before using the rest.
RadarTables Radar_ReadTables() {
  RadarTables t;
  TableBlocks samples, coverage, tints;
  if (!ReadTable(0, &samples) || !ReadTable(1, &coverage) || !ReadTable(2, &tints) || samples.wordCount < 2) return t;
  const auto hw = static_cast<int32_t>(Word(samples.words)), hh = static_cast<int32_t>(Word(samples.words + 4));
  if (hw <= 0 || hh <= 0 || hw > kLargestHalfSize || hh > kLargestHalfSize) return t;
  const uint32_t quadrant = uint32_t(hw) * uint32_t(hh);
  // Samples take 16 bytes and coverage one byte per pixel of a single quadrant; tints cover the
  // full square. Half sizes of 64 need 65536, 4096 and 16384 bytes.
  if (samples.byteCount < 16 * quadrant || coverage.byteCount < quadrant || tints.byteCount < 4 * quadrant) return t;
  t.halfWidth = hw;
  t.halfHeight = hh;
  t.samples = reinterpret_cast<const int16_t*>(samples.bytes);
  t.coverage = coverage.bytes;
  t.tints = tints.bytes;
  t.valid = true;
  return t;
}

namespace {

// A half size from record 0's data words: past the scanner's largest (or
// negative) it is no size, so that the frame and the blips' scaling stay
// inside their arithmetic whatever the record says.
int32_t HalfSize(int32_t index) {
  const int32_t size = DataWord(index);
  return size >= 0 && size <= kLargestHalfSize ? size : 0;
}

}  // namespace

int32_t Radar_GetHalfWidth() { return HalfSize(0); }
int32_t Radar_GetHalfHeight() { return HalfSize(1); }

// Uses only the horizontal part of the matrix's first row and normalises it, so pitch and roll
// don't shrink the map. A row with no horizontal part gives 32768 and 0, which means no turn.
RadarHeading Radar_Heading(const Matrix& matrix) {
  const int16_t ux = Cut16(static_cast<int32_t>(matrix.row[0].x * 4096.0f));
  const int16_t uz = Cut16(static_cast<int32_t>(matrix.row[0].z * 4096.0f));
  float nx = 1.0f, nz = 0.0f;
  const float length = std::sqrt(float(ux) * float(ux) + float(uz) * float(uz));
  if (length != 0.0f) {
    nx = float(ux) / length;
    nz = float(uz) / length;
  }
  return {static_cast<int32_t>(nx * 32768.0f), static_cast<int32_t>(-nz * 32768.0f)};
}

// A rotation in fixed point where 32768 stands for one. The offsets must already be cut to 16
// bits, or the products could overflow. With c = 0 and s = 32768, right is -rz and forward is rx.
void Radar_Turn(const RadarHeading& heading, int32_t rx, int32_t rz, int32_t* right, int32_t* forward) {
  // Each product is a 16-bit value; their sum is kept whole, so an offset
  // along a diagonal of the wrapped map keeps its side.
  *right = Cut16((rx * heading.c) >> 15) - Cut16((rz * heading.s) >> 15);
  *forward = Cut16((rx * heading.s) >> 15) + Cut16((rz * heading.c) >> 15);
}

RadarMap::RadarMap(bool water) {
  // Linked before the map is looked for, so the radar is registered even when there is no
  // landscape and the picture is zeroed.
  LandscapeListeners_Add(LandscapeListeners, links, this);
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) {
    std::memset(RadarImage, 0, sizeof RadarImage);
    return;
  }
  const uint32_t mask = Landscape_IndexMask();
  // Brings the water word to the same scale as the heights computed below, so the two can be
  // compared directly.
  const int32_t waterLimit = LandscapeMap_WaterWord(map) >> LandscapeWaterShift;
  for (uint32_t x = 0; x < kRadarImageSide; ++x) {
    for (uint32_t z = 0; z < kRadarImageSide; ++z) {
      // Takes every second vertex in both directions; the mask wraps the index on smaller maps.
      const uint16_t cell = LandscapeMap_Vertex(map, (2 * x) & mask, (2 * z) & mask);
      // The top four bits are the shade and the two below them the ground kind. For hb = 0x7E the
      // shade is 7, so the level is 3 or 4 by chance, and dry ground stores 18 or 23.
      const uint32_t hb = cell >> 8, b = hb >> 4;
      // An ordered dither of the odd shade levels: one draw per byte.
      const uint32_t level = std::min<uint32_t>((uint32_t(FixMath_Random()) & 1 & b) + b / 2, 7);
      const int32_t height = int32_t(int8_t(cell & kMapCellHeight)) * (1 << LandscapeHeightShift);
      const bool wet = water && height < waterLimit;
      RadarImage[z * kRadarImageSide + x] = static_cast<uint8_t>(5 * level + (wet ? 0 : (hb & 3) + 1));
    }
  }
}

// Takes the radar off the listener list, which would otherwise keep links into a dead object.
RadarMap::~RadarMap() { ClearLinks(); }

void RadarMap::ClearLinks() { LinkList_Clear(links); }

Status RadarMap::DrawFramed(Renderer& renderer, int32_t x, int32_t z, ScreenPoint centre, const Matrix& matrix,
                            bool objectsAllowed, bool drawContents, bool markersAllowed) {
  const int32_t hw = Radar_GetHalfWidth(), hh = Radar_GetHalfHeight();
  // The frame reaches an eighth beyond the disc: a half width of 64 gives 72.
  const int32_t fw = 9 * hw / 8, fh = 9 * hh / 8;
  // The image is the top-left quarter; the others are its mirror images,
  // each with the image's origin at the frame's outer corner.
  for (int q = 0; q < 4; ++q) {
    const int32_t cx = (q & 1) ? centre.x + fw : centre.x - fw;
    const int32_t cy = (q & 2) ? centre.y + fh : centre.y - fh;
    const HudCorner c[4] = {{cx, cy}, {centre.x, cy}, {centre.x, centre.y}, {cx, centre.y}};
    Hud_DrawQuad(renderer, kFrameGraphic, false, c);
  }
  if (drawContents) {
    // Measured from the disc, not the wider frame, because DrawBlips adds the plain half sizes to
    // find the centre.
    const ScreenPoint topLeft{Cut16(centre.x - hw), Cut16(centre.y - hh)};
    DrawBlips(renderer, x, z, topLeft, matrix, !objectsAllowed, markersAllowed);
  }
  return nullptr;
}

// A missing table or display draws nothing and is no error. A returned Status belongs to the
// caller.
Status RadarMap::DrawScanner(Renderer& renderer, int32_t x, int32_t z, ScreenPoint centre, const Matrix& matrix,
                             bool markersAllowed) {
  const RadarTables tables = Radar_ReadTables();
  DDCallsDisplay* display = renderer.display;
  if (!tables.valid || !display) return nullptr;
  const int32_t hw = tables.halfWidth, hh = tables.halfHeight;
  // Rebuilt on each draw, so the palette follows the current level colours and the display's pixel
  // layout.
  BuildPalette(display->shifts);
  uint32_t tint[16];
  for (int i = 0; i < 16; ++i) tint[i] = LevelColour(kFirstTintColour + i);
  const uint32_t mask = LevelColour(kHalvingMaskColour);
  const uint32_t noise[2] = {LevelColour(kNoiseColours[0]), LevelColour(kNoiseColours[1])};

  const int32_t left = centre.x - hw, top = centre.y - hh;
  const ClipRect clip = renderer.clip;
  // The table walk starts at the square's top left corner, so a radar cut off on the left or top
  // is not drawn at all, blips included. The right and bottom edges are simply clipped.
  if (left < clip.left || top < clip.top) return nullptr;
  const int32_t right = std::min<int32_t>(left + 2 * hw, std::min<int32_t>(clip.right, display->width));
  const int32_t bottom = std::min<int32_t>(top + 2 * hh, std::min<int32_t>(clip.bottom, display->height));

  if (right > left && bottom > top) {
    if (Status s = Catch_Try([&] { DDCalls_Lock(display, uint32_t(top), uint32_t(bottom)); })) {
      // A lost surface costs just this frame: the status is released here and success returned.
      // Other failures go to the caller.
      if (s->Code() != kDDCallsSurfaceLost) return s;
      Status_Release(s);
      return nullptr;
    }
    const RadarHeading h = Radar_Heading(matrix);
    // Turns a sample offset back into the world, the reverse of Radar_Turn, and adds the centre. A
    // picture cell spans 256 world units, so x = 0x1234 with no offset reads column 0x12.
    auto palette = [&](int32_t a, int32_t b) -> uint32_t {
      // Wrapping sums: the map repeats every 16 bits, whatever the centre's upper bits.
      const uint32_t column = ((uint32_t(x) + uint32_t((a * h.c) >> 15) + uint32_t((b * h.s) >> 15)) & 0xFFFF) >> 8;
      const uint32_t row = ((uint32_t(z) + uint32_t((b * h.c) >> 15) - uint32_t((a * h.s) >> 15)) >> 8) & 255;
      return RadarPalette[RadarImage[row * kRadarImageSide + column]];
    };
    for (int32_t v = 0; v < bottom - top; ++v) {
      const bool lower = v >= hh;
      // Samples and coverage exist for the top left quadrant only, so the other quadrants mirror
      // into it. With hh = 64, row 64 reads row 63 and row 127 reads row 0.
      const int32_t qv = lower ? 2 * hh - 1 - v : v;
      // The pitch is in bytes, but left is added after the cast and so counts 16-bit pixels.
      auto* row = reinterpret_cast<uint16_t*>(display->frameBuffer + ptrdiff_t(top + v) * display->pitch) + left;
      for (int32_t u = 0; u < right - left; ++u) {
        const bool rightHalf = u >= hw;
        const int32_t qu = rightHalf ? 2 * hw - 1 - u : u;
        const size_t at = size_t(qv) * size_t(hw) + size_t(qu);
        const uint32_t cov = tables.coverage[at];
        // Each of the four coverage bits hands one sample to the background. With all four set the
        // pixel lies outside the disc and stays as it was.
        if (cov == 15) continue;
        const uint32_t t = tint[tables.tints[size_t(v) * size_t(2 * hw) + size_t(u)] & 15];
        uint32_t p[4];
        // Only pixels fully inside the disc take noise, with a chance of disturbance in 65536:
        // none at 0, a quarter at 0x4000.
        if (cov == 0 && (uint32_t(FixMath_Random()) & 0xFFFF) < disturbance) {
          row[u] = static_cast<uint16_t>(t + ((noise[FixMath_Random() & 1] >> 1) & mask));
          continue;
        }
        const auto* s = reinterpret_cast<const uint8_t*>(tables.samples) + 16 * at;
        for (int j = 0; j < 4; ++j) {
          // The signs follow the mirroring, so a table offset points the right way in each
          // quadrant.
          int32_t a = Short(s + 4 * j), b = Short(s + 4 * j + 2);
          if (rightHalf) a = -a;
          if (lower) b = -b;
          p[j] = palette(a, b);
        }
        if (cov == 0) {
          row[u] =
              static_cast<uint16_t>((((((p[0] + p[1]) >> 1) & mask) + (((p[2] + p[3]) >> 1) & mask)) >> 1 & mask) + t);
        } else {
          // The rim blends into what was behind it.
          uint32_t q[4];
          // Each part is halved before adding, unlike the inner pixels, because a background pixel
          // may have full channels and would carry over. Coverage 3 mixes two background parts
          // with two map samples.
          for (int j = 0; j < 4; ++j) q[j] = (((cov >> j) & 1) ? uint32_t(row[u]) : p[j]) >> 1 & mask;
          row[u] = static_cast<uint16_t>((((q[3] + q[2]) >> 1) & mask) + (((q[1] + q[0]) >> 1) & mask));
        }
      }
    }
  }
  if (disturbance < kBlipsHidden) {
    DrawBlips(renderer, x, z, {Cut16(left), Cut16(top)}, matrix, false, markersAllowed);
  }
  return nullptr;
}

// Draws objects, then marker numbers, then capture zones, so later ones cover earlier ones.
// hideObjects stops only the first pass, and markersAllowed affects only pickup spawners, not the
// numbers.
void RadarMap::DrawBlips(Renderer& renderer, int32_t x, int32_t z, ScreenPoint topLeft, const Matrix& matrix,
                         bool hideObjects, bool markersAllowed) {
  BlipMapping m{Radar_Heading(matrix), 0, 0, Radar_GetHalfWidth(), Radar_GetHalfHeight(), GameClock.ticks, 0};
  m.r = static_cast<uint16_t>(FixMath_Random());
  m.centreX = topLeft.x + m.hw;
  m.centreY = topLeft.y + m.hh;
  ObjectManager* objects = ObjectManager_Current();
  if (!hideObjects && objects) {
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      DynamicObject* o = static_cast<GameObject*>(n->owner)->AsDynamic();
      if (!o || !Radar_IsCandidate(*o)) continue;
      const bool capture = o->AsCaptureItem() != nullptr;
      // Vehicles blink in steps of 7 ticks, shown for ticks 0 to 6 and hidden for 7 to 13; capture
      // items do so in steps of 15.
      if (o->AsPlayerVehicle() && ((m.ticks / 7) & 1)) continue;
      if (capture && ((m.ticks / 15) & 1)) continue;
      int32_t rx = Offset16(o->position.x, x), rz = Offset16(o->position.z, z);
      // Above 7 the spread is at least 2. Below 4 it would be 0 and the remainder a division by
      // zero.
      if (disturbance > 7) {
        const int32_t spread = int32_t(disturbance / 4);
        rx = Cut16(rx + FixMath_Random() % spread);
        rz = Cut16(rz + FixMath_Random() % spread);
      }
      int32_t bx = 0, by = 0;
      bool single = false;
      if (!m.Map(rx, rz, &bx, &by, &single)) continue;
      // A spawner never becomes a pixel. Item offsets 1 to 3 pick shade records 34 to 36, and its
      // count sets half the marker's side; other offsets show nothing.
      if (PickupSpawner* spawner = o->AsPickupSpawner()) {
        if (markersAllowed && spawner->itemOffset >= 1 && spawner->itemOffset <= 3)
          RadarMap_DrawMarker(renderer, bx, by, spawner->count, Radar_ShadeWord(33 + spawner->itemOffset));
        continue;
      }
      const uint32_t colour = Radar_GetObjectColour(renderer, *o);
      if (capture) {
        // Four plots on the diagonals make a capture item larger than an ordinary blip.
        Radar_PlotPixel(renderer, bx - 1, by - 1, colour, single);
        Radar_PlotPixel(renderer, bx + 1, by + 1, colour, single);
        Radar_PlotPixel(renderer, bx + 1, by - 1, colour, single);
        Radar_PlotPixel(renderer, bx - 1, by + 1, colour, single);
      } else {
        Radar_PlotPixel(renderer, bx, by, colour, single);
      }
    }
  }

  // Marker numbers sit on the rim beyond the radius and never flicker.
  const uint32_t shade = Radar_ShadeWord(kMarkerNumberShade);
  // Falls by 1200 a tick from 65535 and wraps after about 55 ticks. A shade byte of 100 thus fades
  // from 199 towards 0, then jumps back.
  const uint32_t pulse = uint32_t(-1 - int64_t(m.ticks) * 1200) & 0xFFFF;
  auto pulsed = [&](int shift) { return static_cast<uint8_t>(((shade >> shift & 0xFF) * pulse) >> 15); };
  const TextLight light{pulsed(0), pulsed(8), pulsed(16), 0};
  for (RadarMarker* marker = RadarMarker_Next(nullptr); marker; marker = RadarMarker_Next(marker)) {
    if (marker->id == 0) continue;
    const int32_t rx = Offset16(marker->position.x, x), rz = Offset16(marker->position.z, z);
    int32_t right = 0, forward = 0;
    Radar_Turn(m.heading, rx, rz, &right, &forward);
    const int32_t dist = 2 * FixMath_Sqrt(((rx * rx) >> 2) + ((rz * rz) >> 2));
    int32_t mx = m.centreX, my = m.centreY;
    if (dist != 0) {
      // The same mapping as the blips' but with a 31-bit fraction: 65537 widens the 15-bit sine,
      // and beyond the radius the fraction is almost one. The 64-bit product holds even the
      // largest half size.
      const int64_t f = dist < kRimDistance ? int64_t(SineTable_Lookup(dist)) * 65537 : 0x7FFFFFFF;
      mx += static_cast<int32_t>(((f * (int64_t(right) * m.hw)) >> 31) / dist);
      my -= static_cast<int32_t>(((f * (int64_t(forward) * m.hh)) >> 31) / dist);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(marker->id));
    TextRecord record;
    if (Game_Font0Text(&record, text, mx, my, light)) renderer.DrawText(&record);
  }

  for (ObjectListNode* n = CaptureZoneList.First(); n; n = ObjectList_Next(n)) {
    const auto* zone = static_cast<const CaptureZone*>(n->owner);
    if (!zone) continue;
    int32_t bx = 0, by = 0;
    bool single = false;
    if (!m.Map(Offset16(zone->position.x, x), Offset16(zone->position.z, z), &bx, &by, &single)) continue;
    // An owner is one less than its side number, so owner 1 takes the colour of side 2. Owner 0 is
    // nobody's.
    const int32_t colour = zone->owner == 0 ? kNeutralColour : Side_GetRadarColour(zone->owner + 1);
    Radar_PlotPixel(renderer, bx, by, LevelColour(colour), single);
  }
}

// Draws a plus of five pixels centred on x + 1, or just that centre pixel when single is set.
void Radar_PlotPixel(Renderer& renderer, int32_t x, int32_t y, uint32_t colour, bool single) {
  DDCallsDisplay* display = renderer.display;
  if (!display) return;
  const ClipRect& clip = renderer.clip;
  const int32_t left = std::max<int32_t>(clip.left, 0), right = std::min<int32_t>(clip.right, display->width);
  // Only the rows the shape touches are locked, and a shape wholly clipped away returns before
  // locking.
  const int32_t top = std::max<int32_t>({clip.top, 0, single ? y : y - 1});
  const int32_t bottom = std::min<int32_t>({clip.bottom, display->height, single ? y + 1 : y + 2});
  if (top >= bottom || left >= right) return;
  // There is no way to report a failed lock from here, so the blip is dropped and the status
  // released.
  if (Status s = Catch_Try([&] { DDCalls_Lock(display, uint32_t(top), uint32_t(bottom)); })) {
    Status_Release(s);
    return;
  }
  auto put = [&](int32_t px, int32_t py) {
    if (px < left || px >= right || py < top || py >= bottom) return;
    reinterpret_cast<uint16_t*>(display->frameBuffer + ptrdiff_t(py) * display->pitch)[px] = uint16_t(colour);
  };
  put(x + 1, y);
  if (single) return;
  put(x, y);
  put(x + 2, y);
  put(x + 1, y - 1);
  put(x + 1, y + 1);
}

void RadarMap_DrawMarker(Renderer& renderer, int32_t x, int32_t y, int32_t s, uint32_t colour) {
  const HudCorner c[4] = {{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}};
  Hud_DrawQuad(renderer, kMarkerGraphic, true, c, colour);
}

uint32_t Radar_ChannelByte(const Renderer& renderer, uint32_t pixel, int channel) {
  const DDCallsDisplay* display = renderer.display;
  if (!display || channel < 0 || channel > 2) return 0;
  const int32_t counts[3] = {display->shifts.red, display->shifts.green, display->shifts.blue};
  return ChannelByte(pixel, counts[channel], channel == 2);
}

// An ordinary object needs bits 0x1 and 0x20 set and 0x10000 clear. A capture item needs only 0x1,
// and a pickup spawner counts whatever its flags.
bool Radar_IsCandidate(DynamicObject& object) {
  return (object.flags & 0x10021) == 0x21 || (object.AsCaptureItem() && (object.flags & 1)) || object.AsPickupSpawner();
}

// A missing record gives 0, so callers need no check of their own.
uint32_t Radar_ShadeWord(int32_t id) {
  uint32_t word = 0;
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(&word, record, 4);
  return word;
}

uint32_t Radar_GetObjectColour(Renderer& renderer, DynamicObject& object) {
  const uint32_t colour = LevelColour(Side_GetRadarColour(object.side));
  // With flag 0x8000 the colour is drawn at half brightness; the shifted mask clears bits that
  // crossed into a neighbouring channel.
  return (object.flags & 0x8000) ? (renderer.carryComplement >> 1) & (colour >> 1) : colour;
}

int32_t Side_GetRadarColour(int32_t side) {
  switch (side) {
    case 1:
      return 86;
    case 2:
      // Outside a network session side 2 shares side 1's colour; within one it has its own.
      return NetSessionActive ? 91 : 86;
    case 3:
    case 11:
      return 90;
    case 10:
      return 91;
    case 18:
      return 87;
    default:
      // Sides 4 to 9 and 12 to 17 share colours 92 to 97 in pairs: 4 and 12 both give 92.
      if (side >= 4 && side <= 9) return 88 + side;
      if (side >= 12 && side <= 17) return 80 + side;
      return kNeutralColour;
  }
}
