/*
 * Lights the ground around lamps and flares, runs graphics that fade by a level, and scatters
 * ambient effects near the camera. Lamps and the flare hand a position, radius and packed colour
 * to the dynamic light grid in their draw pass, apart from drawing a model. The flare takes its
 * colour from one shared array that the module start fills. The ambient emitter ties drawing to
 * updating: its draw stores the range that its next update tests, so an emitter that has not been
 * drawn works with the default range.
 */
#include "game/effects/Lights.h"

#include <algorithm>

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"

namespace {

// The cell's stored ground or the water level, whichever is higher.
int32_t SurfaceUnder(const uint8_t* map, int16_t x, int16_t z) {
  return std::max<int32_t>(Map_GetCellGround(map, x, z), LandscapeMap_WaterLevel(map));
}

// The array is zero until this runs; with a zero colour GroundLight answers false and the flare
// adds no light.
Status GlowingBodyModule_Init() {
  GlowingBodyColour[0] = 110, GlowingBodyColour[1] = 76, GlowingBodyColour[2] = 32;
  return nullptr;
}

}  // namespace

constinit uint8_t GlowingBodyColour[3] = {};

DEFINE_MODULE(GlowingBodyModule, {GlowingBodyModule_Init, Noop})

// ---------------------------------------------------------------------------
// Lamps

template <class Base>
bool LightObject<Base>::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 3:
      red = value.U8();
      return true;
    case 4:
      green = value.U8();
      return true;
    case 5:
      blue = value.U8();
      return true;
    case 6:
      showModel = value.U8();
      return true;
    case 7:
      radius = value.U16();
      return true;
    default:
      // Keys 0 to 2 belong to the base. An unknown higher key is refused without reading, so the
      // reader is left where it was.
      return key < 3 && Base::SetProperty(key, value);
  }
}

template <class Base>
void LightObject<Base>::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // The reads must follow the record's order: the base consumes its own part first, then the
  // colour bytes, the model flag and the radius come off the same reader.
  this->Place(params);
  this->ReadTemplate(data);
  red = data.U8();
  green = data.U8();
  blue = data.U8();
  showModel = data.U8();
  radius = data.U16();
}

template <class Base>
void LightObject<Base>::DrawPass() {
  DynamicLight_Add(this->position.x, this->position.z, radius, PackedColour());
}

template <class Base>
void LightObject<Base>::Draw(RenderView& view) {
  // Drawing no graphic would take the lamp out of the draw list, and its
  // light with it.
  if (showModel && this->graphicId != kNoGraphic) Base::Draw(view);
}

// The member bodies live in this source file, so each base a lamp is built on needs its own
// instantiation here; a new base without one would fail to link.
template class LightObject<GraphicObject>;
template class LightObject<OrientedObject>;

// ---------------------------------------------------------------------------
// The flare

void GlowingBody::Update(uint32_t dt) {
  if (!started) {
    // The choice is made once, from the velocity the flare has at its first update, and kept in
    // the mask: 25 when thrown upward, 24 otherwise. Later changes of velocity do not alter it.
    started = 1;
    rising = velocity.y >= 1;
    motionMask = rising ? 1 + 8 + 16 : 8 + 16;
  }
  // The smoke's flashes run down as any dynamic object's do.
  DynamicObject::Update(dt);
  IntegrateMotion(dt, motionMask);
  EmitSmoke(dt);
}

// The height above the surface plus 1024 serves both as divisor and as radius. On the ground it is
// 1024, giving (110, 76, 32); 1024 higher it is 2048, giving (55, 38, 16) over twice the radius.
// Without a map the surface counts as 0.
bool GlowingBody::GroundLight(uint32_t& colour, int32_t& lightRadius) const {
  const uint8_t* map = Landscape_CurrentMap();
  int64_t d = int64_t(position.y) - (map ? SurfaceUnder(map, position.x, position.z) : 0) + 1024;
  // Guards the division below; exactly 1024 under the surface the sum is 0.
  if (d == 0) d = 1;
  colour = 0;
  for (int c = 0; c < 3; ++c) {
    // Light values are signed bytes, so a flare below the surface saturates: at a distance of 512
    // red would be 220 and is held at 127.
    const int64_t b = std::clamp<int64_t>(int64_t(GlowingBodyColour[c]) * 1024 / d, -128, 127);
    colour |= uint32_t(static_cast<uint8_t>(b)) << (8 * c);
  }
  lightRadius = static_cast<int32_t>(d);
  return colour != 0;
}

void GlowingBody::DrawPass() {
  uint32_t colour = 0;
  int32_t r = 0;
  if (GroundLight(colour, r)) DynamicLight_Add(position.x, position.z, r, colour);
}

void GlowingBody::Draw(RenderView& view) {
  // The view is shared with whatever is drawn next, so the range is put back both in its fields
  // and through View_SetFogRange.
  const int32_t start = view.fogStart, end = view.fogEnd;
  view.fogStart = view.fogEnd = 16383;
  View_SetFogRange(view.fogStart, view.fogEnd);
  DynamicObject::Draw(view);
  view.fogStart = start, view.fogEnd = end;
  View_SetFogRange(start, end);
}

int32_t GlowingBody::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == 5) Destroy();
  return 0;
}

void GlowingBody::CollideLandscape(const LandscapeContact&) { Destroy(); }

void GlowingBody::OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) { Destroy(); }

bool GlowingBody::CollideSurface(const LandscapeContact&, const uint8_t*, const ShortVector&, const ShortVector&) {
  Destroy();
  return true;
}

void GlowingBody::Die(ObjectHandle) {
  // A remote copy shows the burst; the owner's machine sets the blasts off,
  // reports them and makes the children, which reach the others as objects.
  const bool owned = !(flags & kFlagGhost);
  if (owned) {
    World_Services.explode({{2000, 9, 0}, 50, 800, 500}, position, handle, true);
    World_Services.explode({{100, 2, 0}, 50, 800, 500}, position, handle, true);
  }
  Particle_BurstFromRecord({16, position, 20, 2, 4, 4, 8, 0});
  if (owned) {
    SpawnChild(nullptr, 54, nullptr);
    SpawnChild(nullptr, 55, nullptr);
  }
  // Comes last because the blasts, the burst and the children above still use this object's state.
  Kill();
}

// ---------------------------------------------------------------------------
// Fading graphics

void FadingGraphic::Update(uint32_t dt) {
  // With dt 16384 a level of 65535 loses 4 * 53248 / 64 = 3328. The lower clamp of 4096 keeps the
  // loss at 256 for small levels, so the level does pass the end level instead of creeping towards
  // it.
  level = static_cast<int32_t>(level - ((int64_t(dt >> 12) * std::clamp(level, 4096, 53248)) >> 6));
  if (level < endLevel) Kill();
}

int16_t FadingGraphic::GetAttribute(uint32_t channel) {
  // The level's low 16 bits travel in a signed value: 65535 comes out as -1 and must be read back
  // as unsigned.
  return channel == 1 ? static_cast<int16_t>(static_cast<uint16_t>(level)) : 0;
}

void FadingSplasher::Update(uint32_t dt) {
  level = static_cast<int32_t>(level - ((int64_t(dt >> 12) * std::clamp(level, 4096, 16384)) >> 7));
  if (level < endLevel) {
    Kill();
    return;
  }
  const uint8_t* map = Landscape_CurrentMap();
  // The mask leaves one of 0, 1, 4, 5, 16, 17, 20 or 21 tries, and each try is then dropped half
  // the time.
  const int32_t n = FixMath_Random() & 21;
  // The ring's radius runs from 0 at level 65535 to 384 at level 40960.
  const int32_t r = (32768 - level / 2) >> 5;
  for (int32_t i = 0; i < n; ++i) {
    if (!(FixMath_Random() & 1)) continue;
    const int32_t a = FixMath_Random();
    const ShortVector at{Wrap16(position.x + ((SineTable_Lookup(a + 0x4000) * r) >> 15)), position.y,
                         Wrap16(position.z + ((SineTable_Lookup(a) * r) >> 15))};
    if (map && Map_IsWaterCell(map, at.x, at.z)) Particle_SpawnWater(0, at, {0, 0, 0});
  }
}

// ---------------------------------------------------------------------------
// The ambient emitter

uint16_t AmbientEmitter_Period(int16_t rate) { return rate < 1 ? 30000 : static_cast<uint16_t>(60000 / rate); }

void AmbientEmitter::ReadParameters(ByteReader& value) {
  AmbientParameters p;
  p.radius = value.I16();
  p.ratePerMinute = value.I16();
  p.effectIndex = value.I16();
  value.U16();  // the stored period is worked out again
  p.period = AmbientEmitter_Period(p.ratePerMinute);
  parameters = p;
}

bool AmbientEmitter::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 2) return GameObject::SetProperty(key, value);
  if (key != 2) return false;
  ReadParameters(value);
  return true;
}

void AmbientEmitter::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
  ReadParameters(data);
}

void AmbientEmitter::Update(uint32_t dt) {
  const int32_t period = parameters.period;
  if (!(flags & kFlagVisible) && World_Services.viewDistanceSquared(position) >= activationDistanceSquared) {
    // A full charge makes the emitter scatter as soon as the camera comes near, not a whole period
    // later.
    accumulator = period;
    return;
  }
  const int32_t r = parameters.radius;
  const int32_t index = parameters.effectIndex;
  // A radius below 1 has no point to scatter to and an index off the table
  // no effect: such an emitter stays charged and scatters nothing.
  if (r < 1 || index < 0 || index > 5) {
    accumulator = period;
    return;
  }
  accumulator = static_cast<int32_t>(std::min<int64_t>(int64_t(accumulator) + (dt >> 10), INT32_MAX));
  if (accumulator <= period) return;
  const uint8_t* map = Landscape_CurrentMap();
  const int64_t r2 = int64_t(r) * r;
  // Pays out whole periods: with a period of 100 and 350 saved up, three effects appear and 50 is
  // carried over.
  while (accumulator >= period) {
    const int32_t x = r - FixMath_Random() % (2 * r);
    const int32_t z = r - FixMath_Random() % (2 * r);
    // Points in the square's corners are drawn again without being paid for, which keeps the
    // scatter even over the disc.
    if (int64_t(x) * x + int64_t(z) * z > r2) continue;
    accumulator -= period;
    const int16_t px = Wrap16(position.x + x), pz = Wrap16(position.z + z);
    int32_t y = Landscape_GetHeight(map, px, pz);
    if (map) {
      const int16_t cell = Wrap16(Map_GetCellGround(map, px, pz));
      y = std::max<int32_t>(y, Water_GetSurfaceHeight(map, px, pz, 0, Level_WavesFlag(), cell));
    }
    Particle_Spawn(kAmbientEffectKinds[index], {px, Wrap16(y), pz}, {0, 100, 0}, 0x800);
  }
}

void AmbientEmitter::Draw(RenderView& view) {
  // Half the fog distance, squared to match viewDistanceSquared: a fog end of 8000 gives 4000 *
  // 4000 = 16000000.
  const int64_t half = view.fogEnd / 2;
  activationDistanceSquared = static_cast<uint32_t>(std::min<int64_t>(half * half, UINT32_MAX));
}
