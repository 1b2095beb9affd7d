/*
 * Draws a vehicle's screen display: lock or aim markers, health, held objects, weapons, radar,
 * counters or scores, compass, clock and warnings. PlayerVehicle::DrawHud enters here and picks
 * either the status screen or Hud_Draw, then lets the player's overlay draw. Hud_Draw runs its
 * steps in a fixed order because they share the view and CurrentViewState: the model steps
 * overwrite camera, centre and projection, so it flushes and restores both before the radar and
 * compass read the camera. Places on screen are worked out from the Layout as fractions of the
 * display size. Lag markers, lock size and warning flags live in the vehicle and carry over from
 * one call to the next.
 */
#include "game/player/VehicleHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/machines/Race.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "game/objects/Side.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/RadarMap.h"
#include "game/player/StatusScreen.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"
#include "kit/model/ModelRender.h"

// Indexed by weapon number. Entries 0 to 7 are the primary group and 8 to 15 the ordnance group,
// the same split the carousel makes with 8 * g, so the three tables must keep one order.
const int16_t WeaponGraphicTable[kHudWeapons] = {175, 173, 172, 174, 178, 177, 176, 64,
                                                 180, 179, 182, 183, 185, 184, 181, 186};
// The item that HasItem is asked for to decide whether the carousel treats a weapon as owned.
// Weapons 6 and 8 hold item 0 and are asked for like the others.
const uint16_t WeaponItemTable[kHudWeapons] = {50, 155, 152, 161, 160, 163, 0,   51,
                                               0,  169, 168, 170, 171, 172, 173, 174};
const uint16_t WeaponNameTable[kHudWeapons] = {332, 333, 334, 335, 336, 337, 338, 339,
                                               324, 325, 326, 327, 328, 329, 330, 331};

namespace {

// Sizes in thousandths of the marker size drawn. From 0 the lock square needs ten calls of
// GrowLock to reach the cap, which draws as 500.
constexpr int32_t kLockSizeStep = 50000, kLockSizeMost = 500000;
constexpr int16_t kCarouselFrame = 678;
// The first of a run of icons, one for each form: DrawHealth adds vehicle.form, so form 2 takes
// graphic 686.
constexpr int16_t kFormIcons = 684;
constexpr int16_t kBallModel = 625;
constexpr int32_t kUnlitCorner = 0x4000;
constexpr uint32_t kBallGame = 4;
constexpr int32_t kHostileText = 341, kTargetText = 342, kTooDeepText = 309, kBurningText = 365;
constexpr int32_t kClassGameNameText = 767;
constexpr int32_t kHostileHint = 33;

// Keeps the low 16 bits, so a value out of range wraps and is not held at the limit: 40000 becomes
// -25536.
int16_t Cut16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// a x H / 100 and a x W / 256 as the layouts write them.
int32_t Pct(int32_t a, int32_t size) { return static_cast<int32_t>(int64_t(a) * size / 100); }
// The product is taken in 64 bits and divided last, so the fraction is lost once, at the end: 203
// of 256 on a width of 640 gives 507.
int32_t Frac(int32_t a, int32_t size, int32_t den) { return static_cast<int32_t>(int64_t(a) * size / den); }

// Red is in the lowest byte; IconQuad takes the colour apart in the same order.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// Changes every 15 ticks, so a full blink lasts 30.
bool BlinkOn() { return ((GameClock.ticks / 15) & 1) != 0; }

void GrowLock(PlayerVehicle& vehicle) {
  vehicle.hudLockSize = std::min(vehicle.hudLockSize + kLockSizeStep, kLockSizeMost);
}

// Moves a coordinate a quarter of the way towards the goal, rounding the
// step towards zero.
int16_t Ease(int16_t from, int32_t to) { return Cut16(from + (to - from) / 4); }

ProjectedPoint Project(const RenderView& view, int32_t x, int32_t y, int32_t z) {
  ProjectedPoint p{};
  // A view with its own world projection uses it, so the markers land where that view draws its
  // objects. The point starts as zeros in case the projector leaves a field unset.
  PointProjector project = view.projection && view.projection->world ? view.projection->world : View_ProjectWorldPoint;
  project(p, x, y, z);
  return p;
}

// The models' draw item: leaning forward by a sixteenth of a turn and
// spinning 400 a tick.
void SetupModelItem(DefaultValueSource& item) {
  Matrix m = IdentityMatrix;
  m.RotateX(-4096);
  // At 400 of 65536 units a tick a full turn takes about 164 ticks. The unsigned product may wrap
  // without harm to the motion, since 2^32 is a whole number of turns.
  m.RotateY(static_cast<int32_t>(GameClock.ticks * 400u));
  item.item.placement.matrix = m;
  item.item.placement.position = {0, 0, 0};
}

// The view looks from the origin along +z; the pipeline takes its
// projection, fog band and camera.
void UseOriginCamera(RenderView& view) {
  view.camera.position = {0, 0, 0};
  view.camera.matrix = IdentityMatrix;
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
}

// Places a model on the screen by moving the projection centre to (cx, cy) and leaving the model
// straight ahead, so it isn't seen from the side near the edges. The distance sets its apparent
// size. The centre must be set before UseOriginCamera publishes the view, and the view stays
// changed afterwards. A graphic of 0 or less means an empty slot.
void DrawModel(RenderView& view, DefaultValueSource& item, int16_t graphic, int32_t distance, int32_t cx, int32_t cy) {
  if (graphic <= 0) return;
  item.item.shape = graphic;
  item.item.placement.position = {0, 0, distance};
  view.centreX = cx;
  view.centreY = cy;
  UseOriginCamera(view);
  if (view.drawList) Model_DrawGraphic(view, item.item);
}

// The Text record as a format, through the bounded one-argument formatter.
void FormatText(char* out, uint32_t size, int32_t id) { Overlay_FormatOne(out, size, LevelText(id), ""); }

// Draws through the renderer at once, unlike QueueText. The record is scratch space that is filled
// anew here, so a caller can use one record for several lines.
void ShadowText(Renderer& renderer, TextRecord& record, const char* text, int32_t x, int32_t y, bool centred) {
  if (!Game_Font0Text(&record, text, x, y, LevelShadeLight(0), centred)) return;
  Hud_DrawShadowText(renderer, &record);
}

// A line of Font record 0 in Shade 0 queued into the list, its string
// copied into the command behind the record.
void QueueText(DrawList* list, const char* text, int32_t x, int32_t y) {
  if (!list) return;
  TextRecord record;
  if (!Game_Font0Text(&record, text, x, y, LevelShadeLight(0))) return;
  const size_t length = std::strlen(text) + 1;
  // The command's size in 16-byte units, rounded up, for the record and the string with its
  // closing zero. Both copies below rely on this room.
  const uint32_t units = static_cast<uint32_t>((sizeof(TextRecord) + length + 15) / 16);
  static const DrawOperationId operation = DrawList_RegisterOperation(Hud_CallFourthSlot);
  auto* payload = static_cast<uint8_t*>(list->Add(Hud_TextSortKey(*list, 0), operation, 0, 0, 0, units));
  char* copy = reinterpret_cast<char*>(payload + sizeof(TextRecord));
  std::memcpy(copy, text, length);
  // The record must point at the copy before it is stored in the command: the caller's buffer is
  // reused for the next label while this command still waits in the list.
  record.text = copy;
  std::memcpy(payload, &record, sizeof record);
}

int32_t TextWidth(const char* text) { return LevelTextWidth(text); }

// The shots left of a weapon of the bank when they are 0 to 9, else -1.
int32_t SmallCount(const WeaponBank* bank, int32_t weapon) {
  // No bank or a weapon number outside it also gives -1, which the callers take as no number to
  // draw.
  if (!bank || weapon < 0 || weapon >= bank->WeaponCount()) return -1;
  // The count is unsigned, so a negative number stored in it reads as a huge one and gives -1 too.
  const uint32_t left = bank->fireStates[weapon].shotsLeft;
  return left <= 9 ? static_cast<int32_t>(left) : -1;
}

// The game type counts just during a network session; offline this is false whatever the setting
// says.
bool NetGame(uint32_t type) {
  return NetSessionActive.load() && static_cast<uint32_t>(Settings_Word(kSettingGameType)) == type;
}

// The Text of a weapon's name: weapon 2 reads 767 in a class game.
int32_t WeaponNameText(int32_t weapon) {
  if (weapon == 2 && NetGame(0) && Settings_Word(kSettingClass) == 2) return kClassGameNameText;
  // The mask keeps the index within the sixteen names: 17 would read entry 1.
  return WeaponNameTable[weapon & 15];
}

// A lit textured quad of the graphic centred on (x, y), hw x hh half sizes,
// tinted with the colour.
void IconQuad(Renderer& renderer, int16_t graphicId, int32_t x, int32_t y, int32_t hw, int32_t hh, uint32_t colour) {
  const uint8_t* graphic = Game_GetGraphic(graphicId);
  if (!graphic) return;
  PrimitiveRecordWriter quad(kPrimTexLit, 4);
  // The corners run clockwise on the screen from the top left.
  quad.Vertex(0, Cut16(x - hw), Cut16(y - hh), kUnlitCorner)
      .Vertex(1, Cut16(x + hw), Cut16(y - hh), kUnlitCorner)
      .Vertex(2, Cut16(x + hw), Cut16(y + hh), kUnlitCorner)
      .Vertex(3, Cut16(x - hw), Cut16(y + hh), kUnlitCorner);
  quad.Graphic(graphic).Light(0, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
  quad.Draw(renderer);
}

// The carousel's frame: the panel frame's quarter picture four times, each
// with its origin at the box's outer corner.
void CarouselFrame(Renderer& renderer, int32_t x, int32_t y, int32_t hw, int32_t hh) {
  const uint8_t* graphic = Game_GetGraphic(kCarouselFrame);
  // The half sizes are 0 while the carousel is fully closed, and then there is no frame to draw.
  if (!graphic || hw <= 0 || hh <= 0) return;
  for (int q = 0; q < 4; ++q) {
    // Bit 0 of q picks the right side and bit 1 the lower one. Vertex 0 is at the outer corner and
    // vertex 2 at the centre, so the one picture comes out mirrored in the other quarters.
    const int32_t cx = (q & 1) ? x + hw : x - hw;
    const int32_t cy = (q & 2) ? y + hh : y - hh;
    PrimitiveRecordWriter quad(kPrimTex, 4);
    quad.Vertex(0, Cut16(cx), Cut16(cy), kUnlitCorner)
        .Vertex(1, Cut16(x), Cut16(cy), kUnlitCorner)
        .Vertex(2, Cut16(x), Cut16(y), kUnlitCorner)
        .Vertex(3, Cut16(cx), Cut16(y), kUnlitCorner);
    quad.Graphic(graphic);
    quad.Draw(renderer);
  }
}

// The display size in pixels and the view's kind. Since cockpit stands for mode 2, it implies
// firstPerson.
struct Layout {
  int32_t W, H;
  bool cockpit;      // cockpitMode 2
  bool firstPerson;  // cockpitMode above 0
};

// A target of kind 2 or 4 gets the lock square and a trail of three markers, and the aim markers
// are then left out. For another kind a growing square is drawn along with the aim markers. With
// the display switched off nothing is drawn, but the lock size still grows, so the next lock
// closes in from a wide square.
void DrawLock(PlayerVehicle& vehicle, Renderer& renderer, RenderView& view, const Layout& l, PlayerController* player,
              bool hudOn) {
  bool lockShown = false;
  AiTarget* target = vehicle.GetAiTarget();
  if (hudOn && target) {
    target->Refresh();
    const uint32_t kind = target->kind;
    const uint32_t lockColour = LevelShadeColour(33);
    if (kind == 2 || kind == 4) {
      const ShortVector& at = target->GetPosition();
      const ProjectedPoint p = Project(view, at.x, at.y, at.z);
      lockShown = true;
      // Halving at each call makes the square close in on a new target: from 500000 it is drawn at
      // 250, 125, 62 and so on.
      vehicle.hudLockSize /= 2;
      for (int i = 0; i < 3; ++i) {
        // The trail narrows towards the target: 15 by 10, 12 by 8 and 9 by 6, or 22 by 15, 18 by
        // 12 and 13 by 9 in first person.
        int32_t a = 3 * (5 - i), b = 2 * (5 - i);
        if (l.firstPerson) a = a * 3 / 2, b = b * 3 / 2;
        int16_t(&m)[2] = vehicle.hudLagMarkers[i];
        Hud_DrawMarker(renderer, m[0], m[1], lockColour, Cut16(a), Cut16(b));
        // Each marker is drawn where the last call left it and then moved. The last one jumps to
        // the target and the others ease towards the next in line, which in this rising order has
        // not moved yet, so the trail lags behind the target.
        if (i == 2) {
          m[0] = p.x;
          m[1] = p.y;
        } else {
          m[0] = Ease(m[0], vehicle.hudLagMarkers[i + 1][0]);
          m[1] = Ease(m[1], vehicle.hudLagMarkers[i + 1][1]);
        }
      }
      Hud_DrawMarker(renderer, p.x, p.y, lockColour, Cut16(vehicle.hudLockSize / 1000), 0);
      DynamicObject* object = kind == 2 ? target->GetObject() : nullptr;
      if (object && object != &vehicle) {
        const int32_t L = Pct(14, l.H);
        // A target with no hit points left gets an empty bar without asking for a fill.
        const int64_t f =
            object->hitPoints ? Hud_TargetBarFill(object->hitPoints, object->maxHitPoints, GameClock.ticks) : 0;
        // The fill is in 1/65536 of the bar: on a height of 480 the bar is 67 long, and a fill of
        // 32768 covers 33 of it.
        const int64_t filled = (int64_t(L) * f) >> 16;
        Hud_DrawBar(renderer, p.x, Cut16(p.y + Pct(2, l.H)), Cut16(filled), Cut16(L), 0, Cut16(Pct(1, l.H)), lockColour,
                    LevelShadeColour(0));
        const int32_t side = object->side;
        // Sides 0 and 1 don't count as hostile, nor does the vehicle's own side; such targets get
        // the plain target text and no hint.
        const bool hostile = side != vehicle.side && side != 0 && side != 1;
        if (hostile && player) player->ShowHintOnce(kHostileHint, false);
        char label[128];
        FormatText(label, sizeof label, hostile ? kHostileText : kTargetText);
        TextRecord record;
        ShadowText(renderer, record, label, p.x, p.y, false);
      }
    } else {
      GrowLock(vehicle);
      Hud_DrawMarker(renderer, vehicle.hudLagMarkers[0][0], vehicle.hudLagMarkers[0][1], lockColour,
                     Cut16(vehicle.hudLockSize / 1000), 0);
    }
  } else {
    GrowLock(vehicle);
  }
  if (!hudOn || lockShown) return;
  ShortVector aim{0, 0, 0};
  vehicle.GetAimVector(&aim);
  const uint32_t aimColour = LevelShadeColour(1);
  for (int i = 0; i < 3; ++i) {
    // The three points lie at a quarter, a half and the whole of the aim vector, so the markers
    // line up along the line of fire.
    const int shift = 2 - i;
    const ProjectedPoint s =
        Project(view, Cut16(vehicle.position.x + (aim.x >> shift)), Cut16(vehicle.position.y + (aim.y >> shift)),
                Cut16(vehicle.position.z + (aim.z >> shift)));
    int16_t(&m)[2] = vehicle.hudLagMarkers[i];
    // These are the same markers the lock trail uses, so they glide over when a lock ends. The
    // step is a quarter of the gap without its fraction: from 100 to 120 it goes 105, 108, 111 and
    // comes to rest at 117, where the gap of 3 gives a step of 0.
    m[0] = Ease(m[0], s.x);
    m[1] = Ease(m[1], s.y);
    const int32_t a = l.firstPerson ? 30 - 6 * i : 15 - 3 * i, b = l.firstPerson ? 20 - 4 * i : 10 - 2 * i;
    Hud_DrawMarker(renderer, m[0], m[1], aimColour, Cut16(a), Cut16(b));
  }
}

// The health fraction in 1/32768: 0 for a vehicle without a maximum.
int32_t HealthFraction(const DynamicObject& object) {
  if (object.maxHitPoints == 0) return 0;
  return static_cast<int32_t>(int64_t(object.hitPoints) * 32768 / object.maxHitPoints);
}

void DrawHealth(PlayerVehicle& vehicle, Renderer& renderer, const Layout& l) {
  const int32_t f = HealthFraction(vehicle);
  const int32_t gx = l.cockpit ? l.W / 2 : Frac(203, l.W, 256), gy = Frac(l.cockpit ? 220 : 200, l.H, 256);
  // The panel is given the health that is lost, so it is at 0 for an undamaged vehicle and 32768
  // for one with no hit points.
  Hud_DrawPanel(renderer, Cut16(gx), Cut16(gy), Cut16(Pct(5, l.H)), 32768 - f, Rgb(64, 32, 0));
  // At 0x3000 or less, 37.5 percent of full health, the icon is left out in half of the blink. The
  // panel above is drawn either way.
  if (f <= 0x3000 && !BlinkOn()) return;
  // The icon goes from green to red: half health gives green 127 and red 128. The clamp keeps both
  // in a byte if the hit points are negative or above the maximum.
  const int32_t g = std::clamp(255 * f / 32768, 0, 255);
  IconQuad(renderer, Cut16(kFormIcons + vehicle.form), gx, gy, Frac(10, l.W, 256) / 2, Frac(14, l.H, 256) / 2,
           Rgb(uint8_t(255 - g), uint8_t(g), 0));
}

// Draws the held objects themselves, not copies: each is posed in front of the origin camera,
// drawn and put back. An empty slot still keeps its place in the row, since the position comes
// from the index.
void DrawHeldObjects(PlayerVehicle& vehicle, RenderView& view, const Layout& l) {
  view.camera.position = {0, 0, 0};
  view.camera.matrix = IdentityMatrix;
  HeldObjectSet& held = vehicle.heldObjects;
  Matrix turn = IdentityMatrix;
  turn.RotateY(static_cast<int32_t>(GameClock.ticks * 400u));
  for (int32_t i = 0; i < held.capacity; ++i) {
    DynamicObject* member = held.GetMember(i);
    if (!member) continue;
    // Put back as they were: nothing here is for sending.
    const ShortVector position = member->position;
    auto* transform = const_cast<Matrix*>(member->GetTransform());
    const Matrix matrix = transform ? *transform : IdentityMatrix;
    // A larger scale stands further off, which evens out the sizes in the row: scale 100 is drawn
    // at 1000. From here to the restoring lines the object has a false pose, so no exit may be put
    // in between.
    member->position = {0, 0, Cut16(int32_t(member->scale) + 900)};
    if (transform) *transform = turn;
    if (l.cockpit) {
      view.centreX = i * l.W / 22 + Pct(8, l.W);
      view.centreY = Pct(94, l.H);
    } else {
      view.centreX = i * l.W / 30 + Frac(18, l.W, 256);
      view.centreY = Pct(i == 1 ? 84 : 89, l.H);
    }
    UseOriginCamera(view);
    member->Draw(view);
    member->position = position;
    if (transform) *transform = matrix;
  }
}

// Shows the charge being built up, then either the open carousel or the current weapon with its
// count. In the ball game the slot holds the ball, and no count is drawn.
void DrawOrdnance(PlayerVehicle& vehicle, Renderer& renderer, RenderView& view, const Layout& l,
                  DefaultValueSource& item) {
  const int32_t p1x = l.cockpit ? Pct(62, l.W) : Frac(197, l.W, 256), p1y = Pct(l.cockpit ? 82 : 90, l.H);
  const int32_t p2x = l.cockpit ? Pct(57, l.W) : Frac(177, l.W, 256), p2y = Pct(92, l.H);
  const int32_t y3 = Pct(l.cockpit ? 92 : 96, l.H);
  if (vehicle.chargeTime != 0) {
    const int32_t t = vehicle.chargeTime;
    // A percentage that stays at 0 up to 200000 and is full from 1000000: 600000 gives 50. The
    // panel itself appears as soon as the charge time is not 0.
    const int32_t p = t <= 200000 ? 0 : t >= 1000000 ? 100 : (t - 200000) / 8000;
    Hud_DrawPanel(renderer, Cut16(p2x), Cut16(p2y), Cut16(Pct(4, l.H)), p * 32768 / 100, LevelShadeColour(1));
  }
  // While choosing, the carousel stands in for the model, its panel and the count, and it grows
  // out of the same spot.
  if (vehicle.ordnanceSelectActive) {
    Hud_DrawWeaponCarousel(vehicle, renderer, view, p1x, p1y, l.W, l.H, item, 1, vehicle.ordnanceSelectTimer,
                           vehicle.ordnanceSelectOffset, WeaponGraphicTable);
    return;
  }
  WeaponBank* bank = vehicle.GetWeaponBank();
  // Without a bank the weapon is -1, which leads to graphic 0 and so to an empty slot with its
  // panel.
  const int32_t weapon = bank ? bank->currentExtra : -1;
  int16_t graphic = weapon >= 0 && weapon < kHudWeapons ? WeaponGraphicTable[weapon] : 0;
  const bool ballGame = NetGame(kBallGame);
  if (ballGame) {
    const Ball* ball = Ball_Get();
    // The ball is shown just to the vehicle whose handle is the ball's holder; for others the slot
    // is empty.
    graphic = ball && ball->holder == vehicle.handle ? kBallModel : 0;
  }
  DrawModel(view, item, graphic, 1000, p1x, p1y);
  Hud_DrawPanel(renderer, Cut16(p1x), Cut16(p1y), Cut16(Pct(8, l.H)), 0, LevelShadeColour(1));
  if (ballGame || !bank || weapon < 0 || weapon >= bank->WeaponCount()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int32_t>(bank->fireStates[weapon].shotsLeft)));
  TextRecord record;
  ShadowText(renderer, record, text, p1x, y3, true);
}

void DrawGun(PlayerVehicle& vehicle, Renderer& renderer, RenderView& view, const Layout& l, DefaultValueSource& item) {
  const int32_t px = l.cockpit ? Pct(38, l.W) : Frac(59, l.W, 256), py = Pct(l.cockpit ? 82 : 90, l.H);
  const int32_t hx = l.cockpit ? Pct(33, l.W) : Frac(79, l.W, 256), hy = Pct(92, l.H);
  const int32_t countY = Pct(l.cockpit ? 92 : 96, l.H);
  WeaponBank* bank = vehicle.GetWeaponBank();
  const int32_t heat = bank ? bank->GetHeatPercent() : 0;
  // Heat of 3 percent or less shows no panel; 50 percent fills it to 16384 of 32768.
  if (heat > 3)
    Hud_DrawPanel(renderer, Cut16(hx), Cut16(hy), Cut16(Pct(4, l.H)), heat * 32768 / 100, LevelShadeColour(33));
  if (vehicle.primarySelectActive) {
    Hud_DrawWeaponCarousel(vehicle, renderer, view, px, py, l.W, l.H, item, 0, vehicle.primarySelectTimer,
                           vehicle.primarySelectOffset, WeaponGraphicTable);
    return;
  }
  const int32_t weapon = bank ? bank->currentPrimary : -1;
  DrawModel(view, item, weapon >= 0 && weapon < kHudWeapons ? WeaponGraphicTable[weapon] : 0, 1000, px, py);
  Hud_DrawPanel(renderer, Cut16(px), Cut16(py), Cut16(Pct(8, l.H)), 0, LevelShadeColour(1));
  // Unlike the ordnance, the gun shows its count just when 9 or fewer shots are left.
  const int32_t count = SmallCount(bank, weapon);
  if (count < 0) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
  TextRecord record;
  ShadowText(renderer, record, text, px, countY, true);
}

void DrawRadar(PlayerVehicle& vehicle, Renderer& renderer, const RenderView& view, const Layout& l,
               PlayerController& player, int32_t cockpitMode) {
  // The map comes through a hook that may not be set; then there is no radar.
  RadarMap* radar = PlayerWorld.radarMap ? PlayerWorld.radarMap() : nullptr;
  if (!radar) return;
  const int16_t rx = Cut16(l.cockpit ? l.W / 2 : Frac(230, l.W, 256)), ry = Cut16(Pct(l.cockpit ? 68 : 85, l.H));
  // In mode 0 the map follows the camera's place and heading. In the other modes it follows the
  // vehicle, with the camera's heading if the vehicle has no transform.
  const bool camera = cockpitMode == 0;
  const int16_t x = camera ? Cut16(view.camera.position.x) : vehicle.position.x;
  const int16_t z = camera ? Cut16(view.camera.position.z) : vehicle.position.z;
  const Matrix* transform = vehicle.GetTransform();
  const Matrix& heading = camera || !transform ? view.camera.matrix : *transform;
  const ScreenPoint centre{rx, ry};
  Status status = nullptr;
  // Item 18 or a network session gives the scanner; without either the framed map is drawn, with
  // item 17 passed on as one of its switches.
  if (player.HasItem(18) || NetSessionActive.load())
    status = radar->DrawScanner(renderer, x, z, centre, heading, player.HasItem(19));
  else
    status = radar->DrawFramed(renderer, x, z, centre, heading, player.HasItem(17), true, player.HasItem(19));
  Status_Release(status);
  if (!l.cockpit) {
    // Outside the cockpit a second framed picture goes to the left side at the same height, with
    // its three switches off.
    const ScreenPoint backdrop{Cut16(Frac(26, l.W, 256)), ry};
    Status_Release(radar->DrawFramed(renderer, x, z, backdrop, heading, false, false, false));
  }
}

// The eased fill of a 0..30 counter: the sine's first quarter, 32767 at 30.
int32_t EasedFill(int32_t v) {
  // Half of the 32768 range is 16384, a quarter turn of 65536. The sine makes low counts look
  // fuller: 15 of 30 gives angle 8192 and a fill of about 23170, some 71 percent. The clamp holds
  // counts outside 0 to 30 at the ends.
  const auto angle = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 32768 / 30, 0, 32768) / 2);
  return SineTable_Lookup(angle);
}

// The counter of item 3 (0..3).
void DrawChargePanel(const PlayerController& player, Renderer& renderer, const Layout& l) {
  // One charge is a third of the panel: 3, 2 and 1 give 32768, 21845 and 10922. DriveHovercraft
  // takes one away for each ball-game boost, and more than 3 still reads as full.
  Hud_DrawPanel(renderer, Cut16(Frac(216, l.W, 256)), Cut16(Frac(188, l.H, 256)), Cut16(Pct(3, l.H)),
                static_cast<int32_t>(std::min<int64_t>(int64_t{player.charge} * 32768 / 3, 32768)),
                LevelShadeColour(33));
}

void DrawCounters(PlayerController& player, Renderer& renderer, const Layout& l) {
  struct Counter {
    int32_t x, y, shade;
  };
  // The places are in 1/256 of the width and height, followed by the shade number.
  const Counter counters[3] = {{35, 187, 34}, {44, 196, 35}, {50, 209, 36}};
  for (int k = 0; k < 3; ++k)
    Hud_DrawPanel(renderer, Cut16(Frac(counters[k].x, l.W, 256)), Cut16(Frac(counters[k].y, l.H, 256)),
                  Cut16(Pct(3, l.H)), EasedFill(player.counters[k]), LevelShadeColour(counters[k].shade));
  DrawChargePanel(player, renderer, l);
  char text[32];
  const int32_t limit = PlayerWorld.deathLimit ? PlayerWorld.deathLimit() : 0;
  std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(player.deaths), static_cast<int>(limit));
  TextRecord record;
  ShadowText(renderer, record, text, Frac(20, l.W, 256), Pct(94, l.H), false);
}

// Writes the score that suits the game type; a vehicle whose side is outside 2 to 17 gets none.
// Types 2 and 4 show the own slot's score, type 0 two counters of the side, and the remaining
// types are handled as races.
void DrawScoreLine(PlayerVehicle& vehicle, Renderer& renderer, const Layout& l) {
  if (vehicle.side < 2 || vehicle.side > 17) return;
  const uint32_t type = static_cast<uint32_t>(Settings_Word(kSettingGameType));
  const uint32_t slot = std::min<uint32_t>(NetOwnSlot.load(), 16);
  const int32_t x = Frac(20, l.W, 256), y = Pct(88, l.H);
  char text[32];
  TextRecord record;
  if (type == 2 || type == 4) {
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(MpScores[slot].score));
  } else if (type == 0) {
    const Side* side = Side_Get(vehicle.side);
    std::snprintf(text, sizeof text, "%d/%d", side ? static_cast<int>(side->counters[0]) : 0,
                  side ? static_cast<int>(side->counters[1]) : 0);
  } else {
    const RaceManager* race = CurrentRaceManager;
    if (!race) return;
    const RaceRecord& own = race->records[slot];
    const bool racing = (own.raceFlags & kRaceRacing) != 0;
    // Once the vehicle no longer races, the total stands in for its own laps, so the line reads as
    // complete, such as 3/3.
    std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(racing ? own.laps : race->totalLaps),
                  static_cast<int>(race->totalLaps));
    ShadowText(renderer, record, text, x, y, false);
    if (!racing) return;
    // The score turned into a rising number: 16 shows as 1 and 15 as 2. It stands to the upper
    // left of the laps and goes away when the racing flag is cleared.
    std::snprintf(text, sizeof text, "%d", 17 - static_cast<int>(MpScores[slot].score));
    ShadowText(renderer, record, text, x - Pct(4, l.W), y - Pct(4, l.H), false);
    return;
  }
  ShadowText(renderer, record, text, x, y, false);
}

void DrawClockAndWarnings(PlayerVehicle& vehicle, Renderer& renderer, const Layout& l) {
  const uint32_t t = PlayerWorld.playTime ? PlayerWorld.playTime() : 0;
  char text[32];
  // The play time is in seconds: 3725 reads 01:02:05. The hours start again at 0 after 99.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", (t / 3600) % 100, (t / 60) % 60, t % 60);
  TextRecord record;
  ShadowText(renderer, record, text, Frac(27, l.W, 64), Frac(31, l.H, 32), false);
  char line[128];
  // The two warnings use opposite halves of a 32-tick cycle, so they take turns when both are due.
  // A flag is cleared once its text is drawn, so one raised in the wrong half waits for its turn,
  // and a lasting warning needs its flag set again.
  if (vehicle.deepWaterHintShown && (GameClock.ticks & 16)) {
    FormatText(line, sizeof line, kTooDeepText);
    ShadowText(renderer, record, line, l.W / 2, Pct(50, l.H), true);
    vehicle.deepWaterHintShown = 0;
  }
  if (vehicle.signal23Seen && !(GameClock.ticks & 16)) {
    FormatText(line, sizeof line, kBurningText);
    ShadowText(renderer, record, line, l.W / 2, Pct(54, l.H), true);
    vehicle.signal23Seen = 0;
  }
}

}  // namespace

void Hud_Draw(PlayerVehicle& vehicle, Display& display, RenderView& view, int32_t cockpitMode) {
  Renderer* renderer = display.GetRenderer();
  if (!renderer) return;
  // 1. Set-up: the caller's view and pipeline come back whole.
  const RenderView kept = view;
  const ViewState keptState = CurrentViewState;
  DefaultValueSource item;
  SetupModelItem(item);
  Layout l{static_cast<int32_t>(display.GetWidth()), static_cast<int32_t>(display.GetHeight()), false, false};
  PlayerController* player = Player_FindByObject(vehicle.handle);
  const bool hudOn = Settings_Word(kSettingHUD) != 0;
  view.projectionScaleX = LayoutWidth;
  view.projectionScaleY = LayoutHeight;
  renderer->Reset();
  // A vehicle that is not in the update list gets the cockpit layout whatever mode was asked for.
  // This has to come before the Layout flags are worked out.
  if (!(vehicle.flags & kFlagInUpdateList)) cockpitMode = 2;
  l.cockpit = cockpitMode == 2;
  l.firstPerson = cockpitMode > 0;
  if (l.cockpit) {
    renderer->Flush();
    renderer->SetDepthScale(nullptr);
    renderer->Reset();
  }
  const bool ballGame = NetGame(kBallGame);
  // 2. The lock or the aim markers.
  if (!(player && player->MenuIsOpen()) && !ballGame) DrawLock(vehicle, *renderer, view, l, player, hudOn);
  // 3. Health.
  if (!ballGame) DrawHealth(vehicle, *renderer, l);
  // 4. The models' light and the kit's projections.
  View_SetAmbient(63, 63, 63);
  const uint8_t white[4] = {255, 255, 255, 0};
  View_SetLight(FloatVector{128.0f / 192.0f, 64.0f / 192.0f, -128.0f / 192.0f}, white);
  // Set after DrawLock, whose markers must go through the caller's own projection to meet the
  // objects in the world.
  view.projection = &DefaultProjectionOps;
  // 5.-9. Held objects, the ordnance and the gun.
  if (!ballGame) DrawHeldObjects(vehicle, view, l);
  DrawOrdnance(vehicle, *renderer, view, l, item);
  if (!ballGame) DrawGun(vehicle, *renderer, view, l, item);
  // 10. The queued models and texts, then the caller's view again; the
  // list is open for what the player's overlay queues.
  renderer->Flush();
  renderer->Reset();
  // The radar and compass below read the view's camera, which the model steps left at the origin.
  // Restoring before the flush would be too early, as the queued models belong to the changed
  // view.
  view = kept;
  CurrentViewState = keptState;
  // 11.-13. Radar, counters or score, compass.
  if (player) {
    DrawRadar(vehicle, *renderer, view, l, *player, cockpitMode);
    if (!NetSessionActive.load()) {
      DrawCounters(*player, *renderer, l);
    } else {
      DrawScoreLine(vehicle, *renderer, l);
      DrawChargePanel(*player, *renderer, l);
    }
  }
  TextRecord compassText{};
  // The same spot as the radar's centre, so the compass marks run round the map.
  const int32_t cx = l.cockpit ? l.W / 2 : Frac(230, l.W, 256), cy = l.cockpit ? Frac(174, l.H, 256) : Pct(85, l.H);
  Hud_DrawCompass(vehicle, view, *renderer, compassText, cx, cy, Pct(8, l.W), false, true);
  // 14., 15. The clock and the warnings.
  DrawClockAndWarnings(vehicle, *renderer, l);
}

// Lays the eight weapons of a group out on a ring that opens from the weapon's slot to the middle
// of the screen and closes again. Models and texts go into the view's draw list and appear at the
// flush in Hud_Draw, while the frame is drawn at once.
void Hud_DrawWeaponCarousel(PlayerVehicle& vehicle, Renderer& renderer, RenderView& view, int32_t slotX, int32_t slotY,
                            int32_t width, int32_t height, DefaultValueSource& item, int32_t group, int32_t timerMs,
                            int32_t offset, const int16_t* graphics) {
  const int32_t W = width, H = height;
  const int32_t t = timerMs;
  // How far the ring is open, in percent: it opens over the first 125 ms, stays, and closes from
  // 875 to 1000. A timer of 50 gives 40 and one of 900 gives 80.
  const int32_t p = t < 125 ? t * 100 / 125 : t > 875 ? (875 - t) * 100 / 125 + 100 : 100;
  const int32_t n0 = LayoutWidth ? LayoutWidth : 1, n1 = LayoutHeight;
  // The width scaled by the layout's height to width ratio, used for the vertical sizes so the
  // ring keeps the layout's shape.
  const int32_t tall = static_cast<int32_t>(int64_t(n1) * W / n0);
  PlayerController* player = Player_FindByObject(vehicle.handle);
  WeaponBank* bank = vehicle.GetWeaponBank();
  const int32_t g = group ? 1 : 0;
  // Without a bank the first weapon of the group counts as current.
  const int32_t current = bank ? (g ? bank->currentExtra : bank->currentPrimary) : 8 * g;
  const int32_t ringX = slotX + (W / 2 - slotX) * p / 100, ringY = slotY + (H / 2 - slotY) * p / 100;
  CarouselFrame(renderer, ringX, ringY, p * W / 250, static_cast<int32_t>(int64_t(tall) * p / 250));
  char text[128];
  for (int32_t i = 8 * g; i < 8 * g + 8; ++i) {
    // Neighbours are 8192 apart, an eighth of a turn, and the current weapon is at angle 0 plus
    // the offset, which lets the ring turn. With weapon 2 current and no offset, weapon 4 gets
    // 16384 and stands to the right.
    const int32_t a = ((i - 8 * g) * 65536 - (current - 8 * g) * 65536) / 8 + offset;
    const int32_t dx = (SineTable_Lookup(a) * (W / 4)) >> 15;
    // A quarter turn added to the angle makes the sine a cosine. It is taken away from the height
    // below, so angle 0 is at the top of the ring.
    const int32_t dy = static_cast<int32_t>((int64_t(SineTable_Lookup(a + 16384)) * (tall / 4)) >> 15);
    const bool owned = player && player->HasItem(WeaponItemTable[i]);
    // The current weapon is drawn nearest and so largest; one the player doesn't have is pushed
    // far back and looks small.
    const int32_t distance = i == current ? 500 : owned ? 1000 : 5000;
    const int32_t mx = slotX + (dx + W / 2 - slotX) * p / 100, my = slotY + (H / 2 - slotY - dy) * p / 100;
    DrawModel(view, item, graphics ? graphics[i] : WeaponGraphicTable[i], distance, mx, my);
    if (!owned) continue;
    if (i == current) {
      FormatText(text, sizeof text, WeaponNameText(i));
      // The name sits at seven eighths of the ring's radius, just inside the model, and half its
      // width is taken off to centre it.
      const int32_t nx = slotX + (7 * dx / 8 + W / 2 - slotX) * p / 100 - TextWidth(text) / 2;
      const int32_t ny = slotY + (H / 2 - slotY - 7 * dy / 8) * p / 100;
      QueueText(view.drawList, text, nx, ny);
    }
    const int32_t count = SmallCount(bank, i);
    if (count >= 0) {
      std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
      // The width of two letters serves as the gap below the model, so the gap grows with the
      // font.
      QueueText(view.drawList, text, mx - TextWidth(text) / 2, my + TextWidth("AI"));
    }
  }
}

// Writes 32 marks round a circle, starting from the viewing direction. It has two forms: a heading
// ring round the vertical axis and a pitch scale round the sideways one. The text record is the
// caller's and is filled again for each mark.
void Hud_DrawCompass(PlayerVehicle&, const RenderView& view, Renderer& renderer, TextRecord& text, int32_t cx,
                     int32_t cy, int32_t radius, bool pitchMode, bool allMarks) {
  const Matrix& m = view.camera.matrix;
  const FloatVector forward = m.row[2], right = m.row[0];
  FloatVector d{1, 0, 0};
  const auto normalise = [](float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A vector without length has no direction, so a fixed one is used and no division by zero
    // occurs.
    return length > 0 ? FloatVector{x / length, y / length, z / length} : FloatVector{1, 0, 0};
  };
  if (pitchMode)
    d = normalise(0, forward.y, std::sqrt(forward.x * forward.x + forward.z * forward.z));
  else if (std::fabs(forward.y) > 0.5f)
    d = normalise(-right.z, 0, right.x);
  else
    d = normalise(forward.x, 0, forward.z);
  const FloatVector axis = pitchMode ? FloatVector{1, 0, 0} : FloatVector{0, 1, 0};
  const void* fontBytes = Resource_Entry(ResourceTable::Font, 0);
  int32_t quarter = 0;
  if (fontBytes) {
    const Font font{static_cast<const uint8_t*>(fontBytes)};
    const int32_t scale = static_cast<int32_t>(font.At(Font::kScale));
    const int32_t advance = static_cast<int32_t>(font.At(Font::kLineAdvance) + font.At(Font::kLineAdvance2));
    // A quarter of the font's line height on the screen, used to centre the letters on their
    // marks; 0 without a font or a scale.
    quarter = scale > 0 ? advance / scale / 4 : 0;
  }
  const int32_t n0 = LayoutWidth ? LayoutWidth : 1, n1 = LayoutHeight;
  static const char* const kCompass[4] = {"n", "w", "s", "e"};
  static const char* const kPitch[4] = {" 00", "+90", ".", "-90"};
  for (int k = 0; k < 32; ++k) {
    // Without allMarks just the half of the circle in front is drawn, and the marks then lie in a
    // line, not a ring.
    if (d.z > 0 || allMarks) {
      int32_t x = cx, y = cy;
      if (pitchMode) {
        y = cy + static_cast<int32_t>(int64_t(static_cast<int32_t>(radius * d.y)) * n1 / n0);
      } else {
        x = cx - static_cast<int32_t>(radius * d.x);
        if (allMarks) y = cy - static_cast<int32_t>(int64_t(static_cast<int32_t>(radius * d.z)) * n1 / n0);
      }
      y += quarter;
      const char* label = ".";
      // Every eighth mark gets a name and the others a dot. The dots take back the quarter line
      // added above, so it moves the letters alone.
      if (k % 8 == 0)
        label = pitchMode ? kPitch[k / 8] : kCompass[k / 8];
      else
        y -= quarter;
      ShadowText(renderer, text, label, x, y, true);
    }
    // 2048 is a thirty-second of a turn, so the loop comes round exactly once and the names fall
    // 90 degrees apart.
    d.RotateAboutAxis(axis, 2048);
  }
}

// Draws nothing unless a player controls this vehicle and it is in the draw list. The overlay
// comes last, on top of either screen, and is called even when the display or the view is null.
void PlayerVehicle::DrawHud(void* displayArgument, RenderView* view, int32_t cockpitMode) {
  auto* display = static_cast<Display*>(displayArgument);
  PlayerController* player = Player_FindByObject(handle);
  if (!player || !(flags & kFlagInDrawList)) return;
  if (display && view) {
    if (statusViewOpen)
      Hud_DrawStatusScreen(*this, *display, *view);
    else
      Hud_Draw(*this, *display, *view, cockpitMode);
  }
  player->DrawOverlay(display, view);
}
