// The radar of a running level and the displays drawn from it: the level's
// terrain image, the blip radar's frame and blips, the terrain scanner, the
// square markers, the map overview of the map page and the level-start
// screen, and the turning map preview. The radar and the scanner write
// straight into the locked frame buffer; the frame, the markers, the
// overview and the preview go through the renderer's textured quads.
//
// Positions handed in are 16-bit world coordinates (only their low 16 bits
// count; the map wraps). A matrix's row 0 is the heading's right axis, of
// which only x and z are read.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "kit/core/Status.h"
#include "kit/core/ViewState.h"

class Display;
class DynamicObject;
class Renderer;
struct Matrix;

// One byte per 2 x 2 map cells: byte (X, Z) at Z x 256 + X covers cells
// (2X, 2Z). A byte is 5 x level + kind: level 0..7, kind 0 water or 1..4 the
// cell's surface corner type + 1.
inline constexpr int kRadarImageSide = 256;
extern uint8_t RadarImage[kRadarImageSide * kRadarImageSide];

// The 40 image bytes' colours in the display's 16-bit layout, at most half
// intensity in every channel so two of them add without a carry. Built on
// every scanner draw.
inline constexpr int kRadarPaletteSize = 40;
extern uint16_t RadarPalette[kRadarPaletteSize];

// The three Table records that shape the radar. A record's own bytes hold
// the count of 32-bit data words of its first block (word 0) and the length
// in bytes of its second block (word 1); record 0's data words 0 and 1 are
// the half width and half height in pixels.
//   record 0, second block: per pixel of the top-left quadrant (hw columns
//     x hh rows, row by row) four sub-sample offsets (a, b), eight i16:
//     a along the right axis, b along the forward axis, in world units;
//     hw x hh x 16 bytes.
//   record 1, second block: a coverage byte per quadrant pixel (0 inside,
//     15 outside, else the bits 0..3 of the sub-samples outside); hw x hh.
//   record 2, second block: a tint byte 0..15 per pixel of the whole
//     2hw x 2hh rectangle (Colour record 98 + tint); 4 hw hh bytes.
// A missing record or a block shorter than that draws no radar.
struct RadarTables {
  int32_t halfWidth = 0, halfHeight = 0;
  const int16_t* samples = nullptr;   // record 0's offsets (unaligned reads)
  const uint8_t* coverage = nullptr;  // record 1
  const uint8_t* tints = nullptr;     // record 2
  // All three records there with blocks long enough for the half sizes.
  bool valid = false;
};
RadarTables Radar_ReadTables();
// Record 0's data words 0 and 1; 0 when the record or the word is missing
// or the size is negative or past 4096, the largest the scanner draws.
int32_t Radar_GetHalfWidth();
int32_t Radar_GetHalfHeight();

// The heading of a matrix: cosine and sine (1.15) that turn a world offset
// into the right and forward components.
struct RadarHeading {
  int32_t c, s;
};
RadarHeading Radar_Heading(const Matrix& matrix);
// A world offset (rx, rz) from the centre turned into (R, F): R along the
// right axis, F along the forward axis, each a signed 16-bit value.
void Radar_Turn(const RadarHeading& heading, int32_t rx, int32_t rz, int32_t* right, int32_t* forward);

class RadarMap {
 public:
  // Builds RadarImage from the current map (one random draw per byte, in X
  // then Z order) and registers in LandscapeListeners. With water false
  // every byte takes its land colour.
  explicit RadarMap(bool water);
  virtual ~RadarMap();
  RadarMap(const RadarMap&) = delete;
  RadarMap& operator=(const RadarMap&) = delete;

  // The frame of Graphic 678 round centre and, with drawContents, the blips
  // (objects only when objectsAllowed, pickup spawners only when
  // markersAllowed). Always null.
  Status DrawFramed(Renderer& renderer, int32_t x, int32_t z, ScreenPoint centre, const Matrix& matrix,
                    bool objectsAllowed, bool drawContents, bool markersAllowed);
  // The terrain scanner round centre, then (disturbance below 0x4000) the
  // blips with objects shown. Locks only the radar's rows of the frame
  // buffer; a lost surface skips the frame (null). Any other lock failure
  // is returned for the caller to release.
  Status DrawScanner(Renderer& renderer, int32_t x, int32_t z, ScreenPoint centre, const Matrix& matrix,
                     bool markersAllowed);
  // Objects, radar-marker numbers and capture zones, the radar's top-left
  // corner at topLeft. Every pixel is clipped to the renderer's clip.
  void DrawBlips(Renderer& renderer, int32_t x, int32_t z, ScreenPoint topLeft, const Matrix& matrix, bool hideObjects,
                 bool markersAllowed);
  // The objects, sources and radar markers of one map tile of w x h pixels
  // with its top-left at (tx, ty); t is the time in milliseconds.
  void DrawOverviewObjects(Renderer& renderer, int32_t tx, int32_t ty, int32_t w, int32_t h, int32_t t,
                           bool showSources);

  // The level's tick: lowers the disturbance by amount, never below 0.
  void RunDown(uint32_t amount) { disturbance = disturbance > amount ? disturbance - amount : 0; }
  // Frees the listener records before the map goes.
  void ClearLinks();

  // 0 normally; raised by the jamming signals (0x3FFF or a distance-scaled
  // value) and by a detonation (0x1FFF). Never negative.
  uint32_t disturbance = 0;
  // The listener records this map registered.
  ObjectList links;
};

// Writes the 16-bit colour at (x + 1, y) and, unless single, at (x, y),
// (x + 2, y), (x + 1, y - 1) and (x + 1, y + 1), locking the display first
// (a failed lock skips the pixel). Pixels outside the clip are not written.
void Radar_PlotPixel(Renderer& renderer, int32_t x, int32_t y, uint32_t colour, bool single);
// A square of Graphic 7 from (x - s, y - s) to (x + s, y + s), tinted with
// the colour's four bytes (red, green, blue, fourth; a Shade record's
// layout).
void RadarMap_DrawMarker(Renderer& renderer, int32_t x, int32_t y, int32_t s, uint32_t colour);
// A pixel's channel (0 red, 1 green, 2 blue) by the display's shift
// counts, its five bits at the top of a byte.
uint32_t Radar_ChannelByte(const Renderer& renderer, uint32_t pixel, int channel);
// Whether the radar and the overview show the object: flag bits 0 and 5
// set and bit 16 clear, a capture item with flag bit 0, or a pickup
// spawner.
bool Radar_IsCandidate(DynamicObject& object);
// A Shade record's four bytes as one word (byte 0 red); 0 when missing.
uint32_t Radar_ShadeWord(int32_t id);
// The object's side colour, halved when its flag bit 15 is set.
uint32_t Radar_GetObjectColour(Renderer& renderer, DynamicObject& object);
// The Colour record that shows the side on the radar.
int32_t Side_GetRadarColour(int32_t side);

// The map overview: the level's map picture w x h pixels large, scrolled
// by 16-bit fractions of the map, with its objects and markers; (x, y) is
// where the scroll point lands (the tiles put it there); the caller's clip
// makes the window. t in milliseconds. Always 0.
int32_t RadarMap_DrawOverview(RadarMap* map, Renderer& renderer, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t,
                              uint32_t scrollX, uint32_t scrollY, bool showSources);
// The map preview: the map picture turned by a 16-bit angle in a square of
// half side s round centre, inside frame 670.
void RadarMap_DrawPerspective(Display* display, ScreenPoint centre, int32_t s, uint32_t angle);
