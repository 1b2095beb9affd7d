/*
 * Flies steerable projectiles on their own, under a player's control or after a target, and draws
 * the pilot's display. Update keeps an unpiloted one off the ground, while UpdateControlled turns
 * a control record into spin and speed. Both end a flight by setting life to 0, then run
 * Projectile::Update and extend the trail. HomingMissile::Update picks and leads a target, sets
 * heading and velocity, and passes on to GuidedProjectile::Update, so the ground rule still
 * applies. TransferPod carries a pilot to another object, on contact or when the pod dies.
 */
#include "game/ordnance/GuidedProjectile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "game/base/DrawContext.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/effects/Trail.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/SpanTable.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/FixMath.h"

namespace {

// AcceptPilot sets the life to this, so with the limit below the pilot's fire button has no effect
// for the first 2000 ms of control.
constexpr uint16_t kPilotedLife = 30000;  // ms
constexpr uint16_t kArmedBelow = 28000;   // the pilot's fire sets it off once the life is below
constexpr int32_t kPilotSound = 21;
// The static uses four consecutive graphics from here, 191 to 194.
constexpr int16_t kFirstStaticGraphic = 191;

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// |v| of 16-bit components; a sum of squares past 31 bits is the root of a
// quarter, doubled.
int32_t Length(int32_t x, int32_t y, int32_t z) {
  // Summed in 64 bits because three components can pass 31 bits: 30000 on each axis gives
  // 2700000000, a quarter of that has the root 25980, and the result is 51960.
  const int64_t q = int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
  if (q > INT32_MAX) return 2 * FixMath_Sqrt(static_cast<int32_t>(q / 4));
  return FixMath_Sqrt(static_cast<int32_t>(q));
}

// The homing search's scorer over the missile's rules.
class HomingScorer final : public ObjectScorer {
 public:
  // Holds only a reference, so the scorer must not outlive the missile; FindTarget keeps it on the
  // stack for one search.
  explicit HomingScorer(const HomingMissile& missile) : missile(missile) {}
  uint32_t Score(DynamicObject* object, uint32_t) override { return missile.Score(object); }

 private:
  const HomingMissile& missile;
};

}  // namespace

// ---------------------------------------------------------------------------
// The guided projectile

GuidedProjectile::~GuidedProjectile() {
  if (loopSound) World_StopSound(loopSound);
  // The trail is an object of its own, looked up by handle because it may already be gone. It is
  // detached, not deleted.
  if (Trail* t = Trail_FromHandle(trail)) t->Detach();
}

ObjectPlayer* GuidedProjectile::Pilot() const { return Player_Hooks.findByObject(handle); }

// The higher of ground and water. The wave height is looked up only where the water level stands
// above the ground; without a map the ground query's answer is returned as it is.
int32_t GuidedProjectile::FloorAt(int16_t x, int16_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t ground = Landscape_GetHeight(map, x, z);
  if (!map) return ground;
  const int32_t water = LandscapeMap_WaterLevel(map);
  int32_t surface = water;
  if (Level_WavesFlag() && water > ground)
    surface = Water_GetSurfaceHeight(map, x, z, 0, 1, static_cast<int16_t>(ground));
  return std::max(ground, surface);
}

// A trail that no longer resolves is replaced by a new one. That one is seeded along the velocity,
// one point a quarter of it behind and two an eighth ahead: with velocity.x 800, at x offsets -200
// and +100.
void GuidedProjectile::StepTrail(uint32_t dt) {
  if (Trail* t = Trail_FromHandle(trail)) {
    t->AddPoint(dt, position);
    return;
  }
  Trail* t = Trail_Create(handle);
  if (!t) return;
  trail = t->handle;
  const auto at = [&](int32_t shift, int32_t sign) {
    return ShortVector{Wrap16(position.x + sign * (velocity.x >> shift)),
                       Wrap16(position.y + sign * (velocity.y >> shift)),
                       Wrap16(position.z + sign * (velocity.z >> shift))};
  };
  t->AddPoint(0, at(2, -1));
  t->AddPoint(0, at(3, 1));
  t->AddPoint(0, at(3, 1));
}

// True means Destroy has been called, so a caller must return at once without moving the
// projectile or its trail. A launcher in a life state below 3 counts as lost.
bool GuidedProjectile::LosesItsLauncher() {
  DynamicObject* owner = GameObject_FromHandle(parent);
  if (owner && owner->lifeState >= 3) return false;
  World_Services.flashNear(&position, 3840, 0);
  Destroy();
  return true;
}

void GuidedProjectile::Update(uint32_t dt) {
  // The loop is the pilot's engine, started in UpdateControlled; a projectile stepped here flies
  // by itself.
  if (loopSound) {
    World_StopSound(loopSound);
    loopSound = nullptr;
  }
  // A player's launcher dying hands its player to the camera before this
  // frame's steering: a projectile that was piloted goes as it would have.
  if ((flags & kFlagPlayerDriven) && !(flags & kFlagGhost) && LosesItsLauncher()) return;
  const uint8_t* map = Landscape_CurrentMap();
  // Height over the ground now, and at a point a quarter of the velocity ahead. The lower one
  // counts, so rising ground is answered before it is reached.
  const int32_t a = position.y - Landscape_GetHeight(map, position.x, position.z);
  const int32_t b = (position.y + (velocity.y >> 2)) - Landscape_GetHeight(map, Wrap16(position.x + (velocity.x >> 2)),
                                                                           Wrap16(position.z + (velocity.z >> 2)));
  const int32_t m = std::min(a, b);
  if (m < 200) {
    // Near the ground it sinks gently towards, or climbs quickly back to,
    // 50 above it.
    int32_t e = m - 50;
    // With dt in microseconds the limits come to about 400 a second down and 1000 up. For dt
    // 16384, t is 512 and the limits are 6 and 15: a height of 120 lowers velocity.y by 6, one of
    // 20 raises it by 15.
    const int32_t t = static_cast<int32_t>(dt >> 5);
    if (e > 0)
      e = std::min(e, (t * 400) >> 15);
    else
      e = std::max(e, -((t * 1000) >> 15));
    velocity.y = Saturate16(int32_t(velocity.y) - e);
  }
  IntegrateMotion(dt, 8);
  // Set before Projectile::Update, so the base class sees the spent life in this same step.
  if (Landscape_GetHeight(map, position.x, position.z) > position.y) life = 0;
  Projectile::Update(dt);
  StepTrail(dt);
}

void GuidedProjectile::UpdateControlled(uint32_t dt, const void* control) {
  const auto* c = static_cast<const ControlRecord*>(control);
  const FloatVector& forward = matrix.row[2];
  // Speed along the nose. Whatever part of the velocity lies across it is dropped when velocity is
  // rebuilt further down.
  int32_t s = forward.DotInts(velocity.x, velocity.y, velocity.z);
  const int32_t r = static_cast<int32_t>(dt >> 4);
  // The pilot's engine: louder and higher the faster it flies.
  if (!loopSound) {
    if (Status st = World_StartSound(&loopSound, kPilotSound, position, 4096u * 16, 2048u * 32, 1)) Status_Release(st);
  } else {
    // s is negative when the projectile moves backwards, so both values are held at 0 or above
    // before the unsigned casts.
    World_MoveSound(loopSound, &position, static_cast<uint32_t>(std::max(s + 1024, 0)) * 16 * 16,
                    static_cast<uint32_t>(std::max(s * 8 + 2048, 0)) * 32);
  }
  // Drag: dt 16384 gives 16, so a speed of 2000 loses 16 in that step, a rate of roughly half the
  // speed per second.
  s -= static_cast<int32_t>((int64_t(dt >> 10) * s) / 2000);

  int32_t yaw = 0, pitch = 0;
  // Digital steering wins over the stick, which is read only when neither steer nor thrust is set.
  // r is the full deflection for this step.
  if (c && c->steer) {
    yaw = c->steer < 0 ? r : -r;
    pitch = c->thrust < 0 ? r : c->thrust > 0 ? -r : 0;
  } else if (c && c->thrust) {
    pitch = c->thrust < 0 ? r : -r;
  } else if (c && c->analogue) {
    const auto axis = [&](int32_t v) {
      // 12288 is the dead zone and 65536 full deflection: 38912 gives (38912 - 12288) / 53248,
      // half of r.
      return std::abs(v) > 12288 ? static_cast<int32_t>(Sign(v) * (int64_t(std::abs(v) - 12288) * r / 53248)) : 0;
    };
    yaw = axis(c->axisX);
    pitch = axis(c->axisY);
  }
  // Steering fades as the nose nears vertical.
  const auto fy = static_cast<int32_t>(forward.y * 4096.0f);
  // Positive pitch turns the nose down, and fy is 4096 when it points straight up. At -3512 a
  // downward command keeps half its strength, at -4024 none; the second branch does the same for
  // climbing.
  if (pitch > 0 && fy < -3000)
    pitch += ((fy + 3000) * pitch) >> 10;
  else if (pitch <= 0 && fy > 3000)
    pitch -= ((fy - 3000) * pitch) >> 10;
  // Above 4000 over the ground the nose is pushed down.
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t alt = position.y - (map ? Map_GetCellGround(map, position.x, position.z) : 0);
  // At 6000 this adds half of r, and from 8000 on all of it, which cancels a full climb command.
  if (alt > 4000) pitch += static_cast<int32_t>(std::min<int64_t>(int64_t(alt - 4000) * r / 4000, r));

  // Its launcher gone or dying: it goes with a flash.
  if (LosesItsLauncher()) return;

  // Without lift, speed is only kept from falling under 1000, and drag does the slowing. With lift
  // it gains about 950 a second towards 3000, and anything faster is cut to that.
  int32_t wanted = s >= 1000 ? s : 1000;
  if (c && c->lift > 0) wanted = 3000;
  if (c && c->buttonA && life < kArmedBelow) life = 0;
  if (s < wanted) s += static_cast<int32_t>((int64_t(dt >> 5) * 1000) >> 15);
  s = std::min(s, wanted);

  if (yaw || pitch) {
    // The spin is turned into the projectile's own axes to compare signs. Steering against the
    // present rotation counts double, so a turn is reversed faster than it was built up. Half the
    // yaw also goes into roll, which banks the projectile.
    IntVector l;
    matrix.MulIntVector(l, spin);
    if (Sign(l.y) != Sign(yaw) && l.y) yaw *= 2;
    if (Sign(l.x) != Sign(pitch) && l.x) pitch *= 2;
    AddLocalSpin({pitch, yaw, -yaw / 2});
  }
  // Pulls the up axis back towards the vertical, which undoes the roll that banking adds.
  SteerAxisTowards(matrix.row[1], FloatVector{0.0f, 1.0f, 0.0f}, static_cast<int32_t>(dt));
  spin = {std::clamp(spin.x, -32767, 32767), std::clamp(spin.y, -32767, 32767), std::clamp(spin.z, -32767, 32767)};
  const int64_t q = int64_t(spin.x) * spin.x + int64_t(spin.y) * spin.y + int64_t(spin.z) * spin.z;
  // Below a length of 250 the spin stops outright. Above it friction shortens the whole vector, so
  // the axis of rotation is kept: for dt 16384 and a length of 1000, k is 500 + 32 and 468
  // remains. A k as long as the spin stops it, so friction cannot reverse it.
  if (q < 62500) {
    spin = {0, 0, 0};
  } else {
    const int64_t n = FixMath_Sqrt64(static_cast<uint64_t>(q));
    const int64_t k = ((int64_t(dt) * n) >> 15) + 32;
    if (n > k)
      spin = {static_cast<int32_t>(spin.x * (n - k) / n), static_cast<int32_t>(spin.y * (n - k) / n),
              static_cast<int32_t>(spin.z * (n - k) / n)};
    else
      spin = {0, 0, 0};
  }
  matrix.TransposeMulShortXYZ(velocity, 0, 0, Saturate16(s));
  IntegrateMotion(dt, 24);
  // Water ends the flight here as well as ground, whereas Update tests the ground alone.
  const int32_t floor = FloorAt(position.x, position.z);
  if (floor > position.y) {
    position.y = Saturate16(floor);
    life = 0;
  }
  // The base of the base is called directly: GuidedProjectile::Update would stop the engine loop
  // and integrate the motion a second time.
  Projectile::Update(dt);
  StepTrail(dt);
}

void GuidedProjectile::UpdateGhost(uint32_t dt) {
  DynamicObject::UpdateGhost(dt);
  StepTrail(dt);
}

void GuidedProjectile::DrawPass() {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t d = position.y - (map ? Map_GetCellGround(map, position.x, position.z) : 0);
  if (d >= 1500) return;
  // Colour bytes are signed: the negative green and blue darken.
  const int32_t red = std::min<int32_t>((1500 - d) * 20 / 1500, 127);
  // On the ground red is 20 and the other two are -5; at 750 they are 10 and -2. The limits matter
  // far below the cell's ground, where d is negative and the results would outgrow a signed byte.
  const int32_t other = std::max<int32_t>((5 * d - 7500) / 1500, -128);
  const uint32_t o = static_cast<uint8_t>(static_cast<int8_t>(other));
  DynamicLight_Add(position.x, position.z, std::max(d * 2 / 3, 256),
                   static_cast<uint8_t>(static_cast<int8_t>(red)) | o << 8 | o << 16);
}

void GuidedProjectile::Draw(RenderView& view) {
  // The camera looks out of a projectile piloted on this machine, so its body is not drawn.
  if (!(flags & kFlagGhost) && (flags & kFlagPlayerDriven) && Pilot()) return;
  DynamicObject::Draw(view);
}

bool GuidedProjectile::SetHidden(uint8_t hidden) {
  // Hiding is accepted only with a pilot and showing only without one; a mismatch changes nothing.
  // Die later reads classByte to decide on the flash.
  if ((Pilot() != nullptr) != (hidden != 0)) return false;
  classByte = hidden;
  return true;
}

bool GuidedProjectile::AcceptPilot(const void*) {
  life = kPilotedLife;
  if (World_Services.pilotCamera) World_Services.pilotCamera(handle);
  return true;
}

int32_t GuidedProjectile::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  if (code == 11 || code == 12) {
    jammed = 1;
    return 1;
  }
  return Projectile::HandleSignal(sender, squaredDistance, code, value);
}

void GuidedProjectile::Die(ObjectHandle) {
  if (classByte) World_Services.flashNear(&position, 3840, 0);
  SetLifeState(nullptr, handle, 0);
}

void GuidedProjectile::DrawHud(void* displayArgument, RenderView* view, int32_t unused) {
  auto* display = static_cast<Display*>(displayArgument);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (renderer) {
    const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    // Drawn before the HUD setting is asked, so switching the HUD off does not remove the
    // interference.
    if (jammed) GuidedProjectile_DrawStatic(*renderer, 0, 0, w, h);
  }
  if (!Settings_Word(kSettingHUD)) return;
  if (renderer) {
    const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    DrawDisplay(*renderer, w, h);
  }
  DynamicObject::DrawHud(displayArgument, view, unused);
  if (renderer) {
    const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    char text[16];
    // Seconds rounded up while life is above 1000, the bare milliseconds after that: 1001 shows as
    // 2, 1000 as 1000.
    std::snprintf(text, sizeof text, "%d", life <= 1000 ? int(life) : (int(life) + 999) / 1000);
    LevelDrawText(*renderer, text, w / 2 - LevelTextWidth(text) / 2, h * 60 / 100, LevelShadeLight(0), false);
  }
}

void GuidedProjectile::DrawDisplay(Renderer& renderer, int32_t w, int32_t h) {
  const uint32_t frame = LevelShadeColour(0), fill = LevelShadeColour(1);
  Hud_DrawMarker(renderer, Saturate16(w / 2), Saturate16(h / 2), frame, 8, 0);
  const int32_t barWidth = w * 1 / 100, barHeight = h * 18 / 100;
  const auto bar = [&](int32_t left, int32_t bottom, int64_t value) {
    const int32_t f = static_cast<int32_t>(std::clamp<int64_t>(value, 0, barHeight));
    // An empty bar is all frame (a fill of 0 would lay the bar flat).
    Hud_DrawBar(renderer, Saturate16(left), Saturate16(bottom), 0, Saturate16(barHeight), Saturate16(f ? f : barHeight),
                Saturate16(barWidth), f ? fill : frame, frame);
  };
  const int32_t spinBottom = h * 90 / 100;
  const int32_t spins[3] = {spin.x, spin.y, spin.z};
  const int32_t spinLeft[3] = {w * 88 / 100, w * 91 / 100, w * 94 / 100};
  // No spin sits at mid-bar. The largest component moves the level by a quarter of the bar, so
  // with a height of 100 it runs from 25 to 74.
  for (int k = 0; k < 3; ++k) bar(spinLeft[k], spinBottom, ((int64_t(spins[k]) * barHeight) >> 17) + barHeight / 2);
  const int32_t height = position.y - FloorAt(position.x, position.z);
  // Full at 2000 above ground or water: a bar 108 high shows 27 at height 500. The speed bar below
  // is full at 3000.
  bar(w * 60 / 100, h * 60 / 100, int64_t(barHeight) * height / 2000);
  const int32_t v = std::min(Length(velocity.x, velocity.y, velocity.z), 3000);
  bar(w * 40 / 100, h * 60 / 100, int64_t(barHeight) * v / 3000);
}

namespace {

// The widest strip that goes straight into the frame.
constexpr uint16_t kDirectStripWidth = 1024;

// The static's strips written straight into the software renderer's frame,
// each the pixels of its graphic as the renderer's one-row quad lays them:
// texel c at pixel c, or mirrored texel w - 2 - c (the last pixel texel 0
// as well), through the texture's unlit palette. That holds for opaque,
// unkeyed palettised textures one row high, which the static's are; a
// strip the clip cuts, any other texture and any other renderer go as
// quads.
struct DirectStrips {
  // Becomes true only when each strip that has a width passes the checks; a single failure returns
  // early and sends the whole static down the quad path.
  bool on = false;
  uint16_t pixels[4][2][kDirectStripWidth];

  DirectStrips(Renderer& renderer, const uint8_t* const graphics[4], const uint16_t widths[4]) {
    if (renderer.Table() != &SoftwareRendererTable) return;
    for (int k = 0; k < 4; ++k) {
      if (!widths[k]) continue;
      const GraphicRecord g{graphics[k]};
      const TextureEntry t = g.Entry(g.TextureIndex(0));
      constexpr uint16_t kOther =
          kTextureColourKey | kTexture16Bit | kTextureTranslucent | kTextureAdditive | kTextureSubtractive;
      SpanTexture texture;
      if ((t.flags & kOther) || t.height != 1 || t.width > kDirectStripWidth || !SpanTexture_Resolve(&texture, g, t))
        return;
      // The texel offset and the palette index are each capped at their last entry.
      const auto colour = [&](int32_t column) {
        const uint32_t texel = texture.texels[std::min<uint32_t>(uint32_t(column), texture.lastOffset)];
        return texture.palette[std::min(texture.plainBase + texel, texture.lastEntry)];
      };
      const int32_t w = t.width;
      for (int32_t c = 0; c < w; ++c) {
        pixels[k][0][c] = colour(c);
        // For a width of 4 the mirrored row reads texels 2, 1, 0, 0.
        pixels[k][1][c] = colour(std::max(w - 2 - c, 0));
      }
    }
    on = true;
  }
};

}  // namespace

void GuidedProjectile_DrawStatic(Renderer& renderer, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const uint8_t* graphics[4];
  uint16_t widths[4];
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    graphics[k] = Game_GetGraphic(static_cast<int16_t>(kFirstStaticGraphic + k));
    widths[k] = 0;
    if (graphics[k]) {
      const GraphicRecord g{graphics[k]};
      const uint8_t index = g.TextureIndex(0);
      if (index != kNoTexture) widths[k] = g.Entry(index).width;
    }
    any = any || widths[k];
  }
  // Needed for the inner loop to end: x advances only by a strip's width, so with four zero widths
  // it would stay where it is.
  if (!any) return;
  const auto direct = std::make_unique<DirectStrips>(renderer, graphics, widths);
  const ClipRect clip = renderer.clip;
  bool locked = false;
  for (int32_t y = top; y < bottom; ++y) {
    const bool rowInside = direct->on && y >= clip.top && y < clip.bottom;
    for (int32_t x = left; x < right;) {
      const int32_t random = FixMath_Random();
      const int k = (random >> 4) % 4;
      // A graphic without a usable texture is passed over, and another random pick is made for the
      // same x.
      if (!widths[k]) continue;
      const int32_t x1 = x + widths[k];
      // This bit is also the lowest bit of k, so strips 1 and 3 come out mirrored and strips 0 and
      // 2 plain.
      const bool mirrored = random & 0x10;
      if (rowInside && x >= clip.left && x1 <= clip.right) {
        // Locked where the quad would lock it.
        if (!locked) DDCalls_Lock(renderer.display);
        locked = true;
        uint8_t* row = renderer.display->frameBuffer + int64_t(y) * renderer.display->pitch;
        std::memcpy(reinterpret_cast<uint16_t*>(row) + x, direct->pixels[k][mirrored], 2 * size_t(widths[k]));
        x = x1;
        continue;
      }
      const int32_t a = mirrored ? x1 : x, b = mirrored ? x : x1;
      PrimitiveRecordWriter quad(kPrimTex, 4);
      quad.Vertex(0, Saturate16(a), Saturate16(y), 64);
      quad.Vertex(1, Saturate16(b), Saturate16(y), 64);
      quad.Vertex(2, Saturate16(b), Saturate16(y + 1), 64);
      quad.Vertex(3, Saturate16(a), Saturate16(y + 1), 64);
      quad.Graphic(graphics[k]);
      quad.Draw(renderer);
      x = x1;
    }
  }
}

// ---------------------------------------------------------------------------
// The homing missile

HomingMissile::HomingMissile() { life = 10000; }

// The missile owns target: FindTarget stores a clone or a new one, HomingMissile_Launch a new one.
HomingMissile::~HomingMissile() { AiTarget_Delete(target); }

void HomingMissile::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Projectile::LoadTemplate(params, data);
  data.Seek(80);
  speed = static_cast<int16_t>(data.U16());
  // Taken from the template's speed and not updated as speed changes, so a slow missile keeps its
  // own speed limits for the whole flight.
  slow = speed < 600;
  airTargets = data.U8() != 0;
  groundTargets = data.U8() != 0;
}

uint32_t HomingMissile::Score(DynamicObject* o) const {
  if (o->lifeState < 2 || o->handle == parent || o->side == side) return 0;
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t h = std::abs((map ? Map_GetCellGround(map, o->position.x, o->position.z) : 0) - o->position.y);
  // A height of 128 over the ground divides air from ground targets. A missile without ground
  // targets still accepts low objects whose vehicle form is 4 or 5.
  if (!airTargets && h > 128) return 0;
  if (!groundTargets && h < 128) {
    const int32_t form = Player_Hooks.vehicleForm ? Player_Hooks.vehicleForm(o) : -1;
    if (form != 4 && form != 5) return 0;
  }
  const int64_t dx = Wrap16(o->position.x - position.x), dy = Wrap16(o->position.y - position.y),
                dz = Wrap16(o->position.z - position.z);
  const FloatVector& forward = matrix.row[2];
  // The distance along the nose. Its square above a quarter of d2 means a cosine above one half,
  // which is the cone tested below.
  const int64_t f = forward.DotInts(int32_t(dx), int32_t(dy), int32_t(dz));
  const int64_t d2 = dx * dx + dy * dy + dz * dz;
  // Outside a 60-degree cone ahead.
  if (f < 1 || f * f <= d2 / 4) return 0;
  // Closeness to the nose line ranks targets, not distance: one 1900 ahead and 100 aside loses
  // 10000, one 1000 ahead and 300 aside loses 90000 and ranks lower. The minimum of 1 keeps an
  // accepted object apart from the 0 of a refused one.
  const int64_t sideways = d2 - f * f;
  return static_cast<uint32_t>(std::max<int64_t>(0x7FFFFFFF - sideways, 1));
}

void HomingMissile::FindTarget() {
  // Deleted and cleared first, so a search without result leaves null and Update tries again in
  // its next step.
  AiTarget_Delete(target);
  target = nullptr;
  DynamicObject* owner = GameObject_FromHandle(parent);
  if (MobileObject* mobile = owner ? owner->AsMobileObject() : nullptr) {
    AiTarget* own = mobile->GetAiTarget();
    DynamicObject* o = own && own->kind == kAiTargetObject ? own->GetObject() : nullptr;
    // The launcher's own target is preferred, unless it is this missile or shares its parent. It
    // is cloned because the missile deletes what it holds.
    if (o && o != this && o->parent != parent) {
      target = own->Clone();
      return;
    }
  }
  ObjectSearch search;
  search.origin = this;
  search.requiredFlags = kFlagCollidable | kFlagLiveTarget;
  search.squaredRadius = 2000u * 2000u;
  HomingScorer scorer(*this);
  search.Run(scorer);
  if (search.best) target = new ObjectAiTarget(search.best->handle);
}

void HomingMissile::Update(uint32_t dt) {
  int32_t top = 3500, lowest = 1500;
  int32_t wanted = speed;
  if (!target) {
    lastDistance = 32767;
    FindTarget();
  }
  if (target) {
    target->Refresh();
    const ShortVector p = target->GetPosition();
    const ShortVector tv = target->GetVelocity();
    int32_t dx = Wrap16(p.x - position.x), dy = Wrap16(p.y - position.y), dz = Wrap16(p.z - position.z);
    int32_t dist = Length(dx, dy, dz);
    // At its closest pass it goes off.
    if (dist < 150 && dist >= lastDistance) life = 0;
    // Kept for the next step's test above: within 150, a distance of 130 after 120 ends the
    // flight, 120 after 130 does not.
    lastDistance = Saturate16(dist);
    const int32_t rx = velocity.x - tv.x, ry = velocity.y - tv.y, rz = velocity.z - tv.z;
    const int32_t closing =
        dist ? static_cast<int32_t>((int64_t(rx) * dx + int64_t(ry) * dy + int64_t(rz) * dz) / dist) : 0;
    if (slow) {
      // speed - closing is roughly how fast the target runs away. At speed 500, closing at 300,
      // that is 200, so the missile flies no slower than 400.
      lowest = std::max(speed - closing + 200, 200);
      top = ((age < 2000 ? 1 : 0) + speed - closing) == 0 ? 500 : 700 - age / 10;
      // Keeps top above lowest, which the clamp at the end relies on.
      top = std::max(top, lowest + 200);
    }
    // The lead: where the target will be when the missile gets there.
    int32_t t = 2000;
    // Time to impact in milliseconds, at most 2000: a distance of 1500 closing at 3000 gives 500.
    // A target that is not being approached, or is two seconds or more away, leaves it at 2000.
    if (closing > 0 && dist < 2 * int64_t(closing)) t = std::min<int32_t>(dist * 1000 / closing, 2000);
    if (t > 50) {
      int32_t ax = p.x + tv.x * t / 1000, ay = p.y + tv.y * t / 1000, az = p.z + tv.z * t / 1000;
      dx = Wrap16(ax - position.x);
      dz = Wrap16(az - position.z);
      dist = Length(dx, Wrap16(ay - position.y), dz);
      // A distant aim point is raised, by 100 for a t of 1300, but by no more than half the
      // distance. That is why dist is worked out before this line and again after it.
      if (t > 500) ay += std::min(t < 2500 ? (t - 500) / 8 : 250, dist / 2);
      dy = Wrap16(ay - position.y);
      dist = Length(dx, dy, dz);
    }
    const FloatVector& forward = matrix.row[2];
    // Close in, speed follows distance and aim: a point 1000 straight ahead asks for 2400, the
    // same distance abeam only 1400, so the missile slows for a sharp turn.
    if (t < 2000)
      wanted = forward.DotInts(dx, dy, dz) + dist + 400;
    else
      wanted = top;
    const int32_t r = static_cast<int32_t>(dt >> 4);
    IntVector l;
    matrix.MulXYZ(l, dx, dy, dz);
    // Angles count 65536 to the turn. The arc sine cannot tell ahead from behind, so a point
    // behind is given a quarter turn or more. The limit r then cuts it, to 1024 or under 6 degrees
    // for dt 16384.
    const auto angle = [&](int32_t component) {
      int32_t a = dist ? FixMath_ArcSin31(FixMath_Fraction(component, dist)) : 0;
      if (l.z < 0) a = a > 0 ? a + 16384 : -16384;
      return std::clamp(a, -r, r);
    };
    const int32_t yaw = angle(l.x), pitch = angle(l.y);
    // The larger error is corrected first and in full, the smaller one by half.
    if (std::abs(pitch) < std::abs(yaw)) {
      RotateY(Saturate16(yaw));
      RotateX(Saturate16(-pitch / 2));
    } else {
      RotateX(Saturate16(-pitch));
      RotateY(Saturate16(yaw / 2));
    }
  }
  wanted = std::clamp(wanted, lowest, top);
  // Closes 1/32 of the gap for dt 16384, so a gap of 1600 adds 50.
  speed = Saturate16(speed + ((int64_t(dt >> 4) * (wanted - speed)) >> 15));
  matrix.TransposeMulShortXYZ(velocity, 0, 0, speed);
  // The base step may bend velocity.y near the ground. The next call rebuilds velocity from the
  // nose and speed, so that correction does not build up.
  GuidedProjectile::Update(dt);
}

HomingMissile* HomingMissile_Launch(const ShortVector& position, ObjectHandle handle) {
  auto* missile = new HomingMissile;
  // After a failed set-up the missile still belongs to this function, which deletes it and answers
  // null.
  if (!ObjectFactory_InitObject(missile, kHomingMissileTemplate, nullptr, 0)) {
    delete missile;
    return nullptr;
  }
  missile->position = position;
  if (!missile->target) {
    auto* t = new ObjectAiTarget(handle);
    missile->target = t;
    t->Refresh();
    const ShortVector p = t->GetPosition();
    FloatVector forward{float(Wrap16(p.x - position.x)), float(Wrap16(p.y - position.y)),
                        float(Wrap16(p.z - position.z))};
    const float n = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // A target exactly at the launch point gives no direction; the x axis stands in and a division
    // by 0 is avoided.
    forward = n > 0 ? FloatVector{forward.x / n, forward.y / n, forward.z / n} : FloatVector{1.0f, 0.0f, 0.0f};
    missile->matrix.SetFromAxes(forward, FloatVector{0.0f, 1.0f, 0.0f}, 0);
  }
  // With dt 0 the turn limit is 0 as well; the call gives the missile its velocity along the nose
  // and starts its trail.
  missile->Update(0);
  return missile;
}

// ---------------------------------------------------------------------------
// The transfer pod

bool TransferPod::OnContact(DynamicObject* other) {
  if (!other) return false;
  // The launcher is answered before a takeover is tried, so contact cannot put the pilot back into
  // it.
  if (other->handle == parent) return true;
  if (other->flags & kFlagGhost) return false;
  ObjectPlayer* pilot = Pilot();
  // The pod is spent only when the takeover succeeds; after a refusal it flies on with its pilot.
  if (pilot && Player_TakeControlOf && Player_TakeControlOf(pilot, other->handle)) {
    WriteFlags(flags & ~0x974u);
    Kill();
    return true;
  }
  return false;
}

void TransferPod::Die(ObjectHandle) {
  ObjectPlayer* pilot = (flags & kFlagPlayerDriven) ? Pilot() : nullptr;
  if (pilot && Player_TakeControlOf) {
    // Nearest first: each candidate in turn until one takes the pilot.
    std::vector<std::pair<uint32_t, ObjectHandle>> near;
    if (ObjectManager* m = ObjectManager_Current()) {
      for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
        auto* o = n->owner ? static_cast<DynamicObject*>(static_cast<GameObject*>(n->owner)) : nullptr;
        if (!o || o == this || o->handle == parent) continue;
        // Objects that are already driven or under control are passed over, as are those not both
        // collidable and a live target.
        if ((o->flags & (kFlagCollidable | kFlagLiveTarget)) != (kFlagCollidable | kFlagLiveTarget) ||
            (o->flags & (kFlagPlayerDriven | kFlagUnderControl)))
          continue;
        const int64_t dx = Wrap16(o->position.x - position.x), dy = Wrap16(o->position.y - position.y),
                      dz = Wrap16(o->position.z - position.z);
        const int64_t q = dx * dx + dy * dy + dz * dz;
        // The reach is 350, so the squared distance is at most 122500 and fits the 32-bit sort
        // key.
        if (q > 350 * 350) continue;
        near.emplace_back(static_cast<uint32_t>(q), o->handle);
      }
    }
    // Pairs compare by squared distance first, so an object at 100 (10000) is tried before one at
    // 300 (90000).
    std::sort(near.begin(), near.end());
    for (const auto& [q, h] : near)
      if (Player_TakeControlOf(pilot, h)) break;
  }
  // Reached whether or not an object took the pilot: the pod ends either way.
  Kill();
}
