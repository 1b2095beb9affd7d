/*
 * Registers a moving world object, loads it, moves it, draws it and tests it against spheres.
 * Construction enters it in the physical list and the handle table; template data and single
 * properties fill its fields. IntegrateMotion turns velocity and spin into position and
 * orientation, in the steps its caller picks, while the methods that add velocity or spin leave
 * the moving to it. Drawing borrows the view's fog for height and flashes and has to hand it back.
 * Time steps share one scale: a dt of 1048576 moves an object by its whole velocity.
 */
#include "game/objects/DynamicObject.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/PhysicalArray.h"
#include "game/objects/WorldServices.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelCollide.h"

// Serves from construction until ReadTemplate points to the template's own profile.
// Damage_ApplyProfile reads four bytes per kind.
constinit const uint8_t DefaultDamageProfile[40] = {
    0,    0,    0,    0,  // kind 0
    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07,
    0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,
};

namespace {

// The ground for drawing: the higher of the cell's ground and the water
// level; 0 without a map.
int32_t GroundOrWater(const uint8_t* map, int16_t x, int16_t z) {
  if (!map) return 0;
  return std::max<int32_t>(Map_GetCellGround(map, x, z), LandscapeMap_WaterLevel(map));
}

}  // namespace

uint32_t Level_WavesFlag() { return Landscape_LevelFlagIsSet(kLevelFlagWaves) ? kLevelFlagWaves : 0; }

// Gives one of two flags, or 0 for a body that crosses the surface.
uint32_t Water_ClassifyBody(const ShortVector& at, int32_t r) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return kFlagAboveWater;
  const int32_t w = LandscapeMap_WaterLevel(map);
  // The margin for waves: a shift of 10 gives 128. Bodies further than this from the water level
  // are settled without working out the surface.
  const int32_t h = 512 >> (LandscapeWaterShift - 8);
  const int32_t top = at.y + r, bottom = at.y - r;
  if (top + h < w) return kFlagUnderWater;
  if (bottom - h > w) return kFlagAboveWater;
  if (!Map_IsWaterCell(map, at.x, at.z)) return kFlagAboveWater;
  const int32_t ground = Map_GetCellGround(map, at.x, at.z);
  const int32_t surface = Water_GetSurfaceHeight(map, at.x, at.z, GameClock.ticks, Level_WavesFlag(), Wrap16(ground));
  if (bottom > surface) return kFlagAboveWater;
  if (top < surface) return kFlagUnderWater;
  return 0;
}

// Joins the physical list if there is a manager and takes a handle of this machine's own slot. A
// received object gets its real handle later through SetHandle.
DynamicObject::DynamicObject() : damageProfile(DefaultDamageProfile) {
  physicalNode.owner = static_cast<GameObject*>(this);
  if (ObjectManager* m = ObjectManager_Current()) m->physical.Append(&physicalNode);
  ++PhysicalListEdits;
  handle = Objtable_Alloc(NetOwnSlot, this);
  flags |= kFlagCollidable | kFlagLiveTarget | kFlagPresent;
  flags |= Water_ClassifyBody(position, 32);
}

// Undoes the registration, so the handle and the list no longer lead to a dead object.
DynamicObject::~DynamicObject() {
  Objtable_Free(handle);
  physicalNode.Unlink();
  ++PhysicalListEdits;
}

int32_t Side_FromCode(uint32_t code) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 18;
    case 3:
      return 2;
    default:
      // Codes 4 to 20 give sides 2 to 18; larger ones fall back to side 2.
      return code <= 20 ? static_cast<int32_t>(code) - 2 : 2;
  }
}

void DynamicObject::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
}

void DynamicObject::ReadTemplate(ByteReader& data) {
  GameObject::ReadTemplate(data);
  // The constructor's handle belongs to this machine, so a received handle must be set before this
  // point for the object to become a ghost.
  if (Handle_Owner(handle) != NetOwnSlot) flags |= kFlagGhost;
  // Offsets from the list word: the record's 8 to 71.
  data.Seek(4);
  hitPoints = maxHitPoints = data.U16();
  data.Seek(8);
  mass = data.U16();
  data.Seek(12);
  side = Side_FromCode(data.U32());
  // The profile is not copied here: the template data must stay loaded while the object uses it.
  damageProfile = data.Here();
  data.Skip(40);
  data.Seek(56);
  itemId = data.U16();
  if (itemId >= 175) itemId = 0;
  data.Seek(60);
  const uint32_t templateScale = data.U32();
  // A template scale of 0 keeps the scale the object already has.
  if (templateScale) scale = static_cast<uint16_t>(templateScale);
  classParameter = data.U16();
  data.Seek(68);
}

// True means the key was taken. Keys up to 2 belong to GraphicObject.
bool DynamicObject::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 2) return GraphicObject::SetProperty(key, value);
  switch (key) {
    case 3:
      return true;
    case 4: {
      const int16_t x = value.I16(), y = value.I16(), z = value.I16();
      velocity = {x, y, z};
      return true;
    }
    case 5:
      mass = value.U16();
      return true;
    case 6:
      side = Side_FromCode(value.U32());
      return true;
    case 7:
      maxHitPoints = value.U16();
      return true;
    case 8:
      hitPoints = value.U16();
      return true;
    case 9:
      itemId = value.U16();
      if (itemId >= 175) itemId = 0;
      return true;
    case 10:
      // Kept in steps of 256, as CallForHelp expects: 1024 is stored as 4.
      alertRadius1 = static_cast<uint8_t>(value.I32() >> 8);
      return true;
    case 11:
      alertRadius2 = static_cast<uint8_t>(value.I32() >> 8);
      return true;
    case 12:
      // Set directly, without the effects of SetLifeState: nothing dies or is counted, and only
      // the wreck flag follows.
      lifeState = value.I32();
      if (lifeState < 3) flags |= kFlagWrecked;
      return true;
    case 13:
    case 14: {
      const uint16_t item = value.U16();
      if (ObjectPlayer* player = Player_Hooks.first()) {
        // Key 13 removes the object when the player has the item, key 14 when the player lacks it.
        if (player->HasItem(item) == (key == 13)) Kill();
      }
      return true;
    }
    case 15:
      classParameter = value.U16();
      return true;
    default:
      return false;
  }
}

IntVector& DynamicObject::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                   const uint16_t* operands) {
  // Kind 10 also has a side effect: asking for the point stores its height above the object as
  // aimHeight.
  if (kind != 10) return GraphicObject::GetPoint(out, context, kind, operands);
  const ShortVector p = ModelContext_Point(context, operands ? operands[0] : 0);
  aimHeight = Wrap16(int32_t(p.y) - position.y);
  out = {p.x, p.y, p.z};
  return out;
}

// A starting value of an eighth of the scale, 25 for scale 200, until GetPoint stores a measured
// one.
void DynamicObject::OnCreated() { aimHeight = static_cast<int16_t>(scale >> 3); }

void DynamicObject::Update(uint32_t dt) {
  const uint32_t t = dt >> 5;
  // Stops at 0 instead of wrapping. UpdateBurning runs the same countdown, so calling both in a
  // frame shortens a flash.
  flashTimer = static_cast<uint16_t>(flashTimer > t ? flashTimer - t : 0);
}

void DynamicObject::Draw(RenderView& view) {
  const int32_t e = position.y - GroundOrWater(Landscape_CurrentMap(), position.x, position.z) - 256;
  const int32_t fogEnd = view.fogEnd;
  // High above the ground an object stays clear of the fog longer.
  if (e > 0) {
    // Every unit beyond 256 above the ground moves the fog's end 4 units out: 100 units add 400.
    view.fogEnd = fogEnd + 4 * e;
    View_SetFogRange(view.fogStart, view.fogEnd);
  }
  const bool flashing = flashTimer != 0;
  if (flashing) {
    // Full strength is reached at a timer of 15625, so a longer flash holds at full before it
    // fades.
    const int64_t level = std::min<int64_t>(int64_t(flashTimer) * 32 * 32767 / 500000, 32767);
    BeginFlash(view, static_cast<int32_t>(level), flashColour);
  }
  GraphicObject::Draw(view);
  // Undone in reverse order: EndFlash brings back the widened fog that BeginFlash saved, then the
  // original end is restored.
  if (flashing) EndFlash(view);
  if (e > 0) {
    view.fogEnd = fogEnd;
    View_SetFogRange(view.fogStart, view.fogEnd);
  }
}

void DynamicObject::BeginFlash(RenderView& view, int32_t level, uint16_t colourId) {
  // Saved before the early returns, because Draw calls EndFlash even when no flash was set up.
  savedFog[0] = view.fogColour;
  savedFog[1] = static_cast<uint32_t>(view.fogStart);
  savedFog[2] = static_cast<uint32_t>(view.fogEnd);
  const auto* colour = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, colourId));
  if (!colour) return;
  const IntVector& eye = view.camera.position;
  const FloatVector& f = view.camera.matrix.row[2];
  const float along = static_cast<float>(position.x - eye.x) * f.x + static_cast<float>(position.y - eye.y) * f.y +
                      static_cast<float>(position.z - eye.z) * f.z;
  const int32_t p = static_cast<int32_t>(along);
  // Objects deep in the real fog do not flash. With fog from 1000 to 5000 the limit is (15000 -
  // 1000) / 4 = 3500.
  if (int64_t(p) >= (3 * int64_t(view.fogEnd) - view.fogStart) / 4) return;
  const int32_t s = 2 * scale;
  // The flash is a short fog in its own colour around the object. Scale 100 at full level gives s
  // = 200 and k = 399, so it runs from p - 199 to p + 200; as the level falls, the start moves
  // towards the end.
  const int32_t k = static_cast<int32_t>((int64_t(level) * s * 2) >> 15);
  view.fogColour =
      uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | uint32_t(colour[3]) << 24;
  view.fogStart = s - k + p;
  view.fogEnd = s + p;
  View_SetFogRange(view.fogStart, view.fogEnd);
}

void DynamicObject::EndFlash(RenderView& view) {
  view.fogColour = savedFog[0];
  view.fogStart = static_cast<int32_t>(savedFog[1]);
  view.fogEnd = static_cast<int32_t>(savedFog[2]);
  View_SetFogRange(view.fogStart, view.fogEnd);
}

// The child appears at this object's position and takes over its side and orientation. The result
// can be set while out is null, when the made object is not dynamic.
GameObject* DynamicObject::SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* at) {
  const uint32_t mode = !(flags & kFlagGhost) && (handle & kHandlePlayerBit) ? 1 : 0;
  const int16_t here[3] = {position.x, position.y, position.z};
  GameObject* made =
      ObjectFactory_Create(static_cast<int16_t>(templateId), nullptr, here, nullptr, -1, mode, NoObjectHandle);
  DynamicObject* child = made ? made->AsDynamic() : nullptr;
  if (out) *out = child;
  if (child) {
    child->parent = handle;
    child->dirtyMask |= 0x4;
    child->side = side;
    child->dirtyMask |= 0x2;
    // Applied after creation, so the factory still sees the parent's position.
    if (at) child->position = *at;
    child->matrix = *GetTransform();
  }
  return made;
}

void DynamicObject::DrawHud(void* display, RenderView* view, int32_t) {
  if (ObjectPlayer* player = Player_Hooks.findByObject(handle)) player->DrawOverlay(display, view);
}

void DynamicObject::SetHandle(ObjectHandle received) {
  // Freed while handle still names the old entry.
  Objtable_Free(handle);
  handle = received;
  Objtable_PlaceAt(this, received);
}

int32_t DynamicObject::HandleSignal(DynamicObject*, uint32_t, int32_t, intptr_t) { return 0; }

// A dt of 65536 takes 64 off the upward velocity.
void DynamicObject::ApplyGravity(uint32_t dt) { velocity.y = Wrap16(int32_t(velocity.y) - int32_t(dt >> 10)); }

// The mask picks the steps: 1 gravity, 2 spin drag, 4 air drag, 8 moving, 16 turning. They run in
// this order, so moving and turning use the values already slowed.
void DynamicObject::IntegrateMotion(uint32_t dt, uint32_t mask) {
  const int64_t t = dt >> 5;
  if (mask & 1) ApplyGravity(dt);
  if (mask & 2) {
    const int64_t sx = int64_t(spin.x) * spin.x, sy = int64_t(spin.y) * spin.y, sz = int64_t(spin.z) * spin.z;
    const int64_t s = sx + sy + sz;
    const int64_t step = int64_t(dt) << 10;
    // The limit is 32767 squared; larger spins would not fit the root and lose a plain fraction
    // per component below.
    if (sx <= INT32_MAX && sy <= INT32_MAX && sz <= INT32_MAX && s <= 0x3FFF0001) {
      const int64_t length = FixMath_Sqrt(static_cast<int32_t>(s));
      // The constant 2 brings a slow spin to a full stop. Length 3200 with a dt of 65536 loses 100
      // + 2.
      const int64_t drag = ((length * step) >> 31) + 2;
      if (length > drag) {
        spin = {static_cast<int32_t>(spin.x * (length - drag) / length),
                static_cast<int32_t>(spin.y * (length - drag) / length),
                static_cast<int32_t>(spin.z * (length - drag) / length)};
      } else {
        spin = {0, 0, 0};
      }
    } else {
      auto slow = [&](int32_t q) { return static_cast<int32_t>(q - ((int64_t(q) * step) >> 31)); };
      spin = {slow(spin.x), slow(spin.y), slow(spin.z)};
    }
  }
  if (mask & 4) {
    const uint32_t s = static_cast<uint32_t>(int32_t(velocity.x) * velocity.x) +
                       static_cast<uint32_t>(int32_t(velocity.y) * velocity.y) +
                       static_cast<uint32_t>(int32_t(velocity.z) * velocity.z);
    // A sum of 2^31 or more reads as negative: its root is 0 and the object stops.
    const int64_t length = FixMath_Sqrt(static_cast<int32_t>(s));
    // Drag grows with the square of the speed: speed 1024 with t = 3277 loses 25, and 1 more in
    // the next step.
    const int64_t drag = ((int64_t(s >> 12)) * t) >> 15;
    if (length > 0 && drag < length) {
      const int64_t f = length - drag - 1;
      velocity = {Wrap16(velocity.x * f / length), Wrap16(velocity.y * f / length), Wrap16(velocity.z * f / length)};
    } else {
      velocity = {0, 0, 0};
    }
  }
  if (mask & 8) {
    position = {Wrap16(position.x + ((velocity.x * t) >> 15)), Wrap16(position.y + ((velocity.y * t) >> 15)),
                Wrap16(position.z + ((velocity.z * t) >> 15))};
    dirtyMask |= 0x40 | 0x80;
  }
  // Without spin the matrix and its dirty bit are left alone.
  if ((mask & 16) && (spin.x || spin.y || spin.z)) {
    const ShortVector turn{Wrap16((spin.x * t) >> 15), Wrap16((spin.y * t) >> 15), Wrap16((spin.z * t) >> 15)};
    RotateByVector(turn);
    dirtyMask |= 0x10;
  }
}

void DynamicObject::AddVelocity(const ShortVector& v) {
  // Sums wrap at 16 bits instead of saturating.
  velocity = {Wrap16(velocity.x + v.x), Wrap16(velocity.y + v.y), Wrap16(velocity.z + v.z)};
}

void DynamicObject::AddLocalVelocity(const ShortVector& v) {
  ShortVector world;
  TransposeMulShortVector(world, v);
  AddVelocity(world);
}

void DynamicObject::AddSpin(const IntVector& v) {
  auto add = [](int32_t a, int32_t b) {
    // Added as unsigned, because signed overflow is undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  };
  spin = {add(spin.x, v.x), add(spin.y, v.y), add(spin.z, v.z)};
}

void DynamicObject::AddLocalSpin(const IntVector& v) {
  IntVector world;
  TransposeMulIntVector(world, v);
  AddSpin(world);
}

void DynamicObject::SetPositionAndVelocity(const ShortVector* p, const ShortVector* v) {
  if (p) position = *p;
  if (v) velocity = *v;
}

// Adds spin that turns axis a towards w. Both should be unit vectors, as their dot product is
// compared with cosines; the first limit is about 1.3 degrees.
void DynamicObject::SteerAxisTowards(const FloatVector& a, const FloatVector& w, int32_t rate) {
  const float d = a.x * w.x + a.y * w.y + a.z * w.z;
  if (d >= 0.99975586f) return;
  if (d < -0.48828125f) {
    // Facing away: a roll-free half turn is started about the object's z.
    IntVector local;
    MulIntVector(local, spin);
    // Kicked only while the spin about z is moderate, so repeated calls cannot wind it up without
    // end.
    if (local.z >= -18431 && local.z <= 18431) AddLocalSpin({0, 0, local.z < 1 ? -8192 : 8192});
    return;
  }
  // The cross product is the axis to turn about, and its length shrinks with the remaining angle.
  const float q[3] = {a.y * w.z - a.z * w.y, a.z * w.x - a.x * w.z, a.x * w.y - a.y * w.x};
  const int32_t current[3] = {spin.x, spin.y, spin.z};
  int32_t impulse[3];
  for (int i = 0; i < 3; ++i) {
    const bool sameWay = (q[i] <= 0 && current[i] <= 0) || (q[i] > 0 && current[i] >= 0);
    // Spin that already goes the right way gets a third of the rate, opposing spin all of it: 100
    // against 300 for a rate of 300.
    const int32_t k = sameWay ? rate / 3 : rate;
    impulse[i] = static_cast<int32_t>(q[i] * static_cast<float>(k));
  }
  AddSpin({impulse[0], impulse[1], impulse[2]});
}

// Goes from cheap to costly: a box test, the distance of the spheres, and the model query only
// when both pass.
bool DynamicObject::TouchesSphere(int32_t radius, const ShortVector& point) {
  const int64_t r = static_cast<int64_t>(collisionRadius) + radius;
  const int32_t d[3] = {static_cast<int16_t>(point.x - position.x), static_cast<int16_t>(point.y - position.y),
                        static_cast<int16_t>(point.z - position.z)};
  for (int32_t c : d)
    if (std::abs(c) > r) return false;
  const int64_t q = int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2];
  if (q > r * r) return false;
  const auto* model = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, graphicId));
  if (graphicId == kNoGraphic || !model) return false;
  ObjectRefValueSource source(this);
  ModelContext context{};
  context.object.matrix = matrix;
  context.object.position = {position.x, position.y, position.z};
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = &source;
  CollisionQuery query{};
  query.context = &context;
  query.model = model;
  // Relative to the object, like the differences above.
  query.position = {d[0], d[1], d[2]};
  query.radius = radius;
  query.strategy = radius == 0 ? &ModelCollide_PointStrategy : &ModelCollide_SphereStrategy;
  CollisionResult result{0, {0, 0, 0}, -1};
  ModelCollide_Query(result, query);
  return result.hit == 1;
}

void DynamicObject::EmitSmoke(uint32_t dt) {
  dirtyMask |= 0x400;
  // Slow frames thin the smoke: one call in n emits.
  const int64_t size = scale ? scale : 1;
  // Scale 100 with a slowdown of 32768 gives n = 2, so about half the calls emit; larger objects
  // are thinned less.
  const int64_t n = (int64_t(SlowdownFactor) * 100) / (size * 16384);
  if (n >= 2 && FixMath_Random() % n != 0) return;
  if ((FixMath_Random() & 15) == 0) {
    flashTimer = 15625;
    flashColour = 55;
  }
  int32_t x = position.x, z = position.z;
  // A nearly still object spreads its smoke over half its scale. The last test avoids a remainder
  // by zero.
  if (std::abs(velocity.x) < 300 && std::abs(velocity.z) < 300 && scale / 2 != 0) {
    x += FixMath_Random() % (scale / 2) - scale / 4;
    z += FixMath_Random() % (scale / 2) - scale / 4;
  }
  // Moves the puff back by one frame of travel, so it trails the object.
  const int64_t back = (dt >> 5) & 0x7FFFFFF;
  x -= static_cast<int32_t>((velocity.x * back) >> 15);
  z -= static_cast<int32_t>((velocity.z * back) >> 15);
  const ShortVector point{Wrap16(x), position.y, Wrap16(z)};
  const int32_t vx = (FixMath_Random() & 127) + velocity.x * 3 / 4 - 64;
  const int32_t vy = velocity.y * 3 / 4;
  const int32_t vz = (FixMath_Random() & 127) + velocity.z * 3 / 4 - 64;
  Particle_Spawn(scale > 200 ? 10 : 9, point, {Wrap16(vx), Wrap16(vy), Wrap16(vz)});
}

void DynamicObject::AssignRegistryIndex() {
  // Objects without a level index take no registry number.
  if (levelIndex < 0 || !ObjectManager_Current()) return;
  registryIndex = static_cast<int32_t>(World_Services.nextRegistryIndex());
  // Dispensers stay even when they are marked as destroyed.
  if (World_Services.isDestroyed(registryIndex) && !AsDispenser()) Kill();
}

int32_t DynamicObject::GetSideKind() const {
  // Tested first, so a player's object counts as the player's whatever its side.
  if (flags & kFlagPlayerDriven) return 0;
  switch (side) {
    case 0:
      return 4;
    case 1:
      return 3;
    case 18:
      return 1;
    default:
      return 2;
  }
}

DynamicObject* GameObject_FromHandle(ObjectHandle handle) { return Objtable_Find(handle); }

int32_t Object_GetSideKind(ObjectHandle handle) {
  const DynamicObject* o = GameObject_FromHandle(handle);
  // A handle that finds nothing counts as kind 4, like side 0.
  return o ? o->GetSideKind() : 4;
}

int32_t Map_GetCellGround(const void* map, int16_t x, int16_t z) {
  const uint16_t cell = LandscapeMap_Cell(map, x, z);
  // The low byte is a signed height: 0xFE with a shift of 5 gives -2 * 32 = -64.
  return static_cast<int32_t>(static_cast<int8_t>(cell & 0xFF)) * (1 << LandscapeHeightShift);
}

bool Map_IsWaterCell(const void* map, int16_t x, int16_t z) {
  return Map_GetCellGround(map, x, z) < LandscapeMap_WaterLevel(map);
}

void Placement_InitThree(Placement* placements) {
  // The caller provides room for three.
  for (int i = 0; i < 3; ++i) placements[i].matrix.SetIdentity().count = 0;
}
