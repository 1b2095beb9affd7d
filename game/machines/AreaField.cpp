/*
 * Runs a dome that keeps physical objects on the side of its wall where they stood when it was
 * switched on. SetActive records that side as one bit in each object, and the creation listener
 * does the same for objects made later. Update then compares each object's distance with the wall
 * on its recorded side, lets Touch open the field, and otherwise pushes the object back. Opening
 * means switching off with a timer that Update counts down before all the bits are made anew.
 * Drawing only reads this state.
 */
#include "game/machines/AreaField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"

constinit uint32_t AreaField_LightColour = 15u << 8;

namespace {

// Reach of the wall to each side. At radius 1024 the player's vehicle counts as at the wall when
// its distance from the centre is between 256 and 1792.
constexpr int32_t kWallBand = 768;
constexpr int32_t kWarnReach = 2560;
constexpr int32_t kSearchMargin = 1280;
// Energy grows by the step's microseconds, so a field takes half a second to reach full glow.
constexpr int32_t kEnergyTop = 500000;
constexpr int32_t kPassOpenTime = 2000000;
constexpr int32_t kShortOffTime = 5000000;
constexpr uint32_t kWarningInterval = 10000000;
constexpr int32_t kSmallField = 1000;
constexpr int32_t kHostileSide = 18;
constexpr int32_t kGroundClearance = 50;
constexpr int16_t kTopGraphic = 692, kWallGraphic = 691, kMarkGraphic = 690;
constexpr intptr_t kPassableText = 321, kBlockedText = 322;
constexpr int32_t kBlockedHint = 15;

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

// The cast back to 16 bits measures the short way round the wrapping world: 32000 and -32000
// differ by -1536, not 64000.
int64_t Diff(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

// The walk over the physical list; the callback answers false to stop.
template <class F>
void ForEachPhysical(F f) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* n = m->physical.First(); n;) {
    // Fetched before the callback runs, so the walk can go on even if the callback takes the
    // current object off the list.
    ObjectListNode* next = ObjectList_Next(n);
    DynamicObject* o = static_cast<GameObject*>(n->owner)->AsDynamic();
    if (o && !f(o)) return;
    n = next;
  }
}

// The nearest live side-18 object scores highest.
class HostileScorer final : public ObjectScorer {
 public:
  uint32_t Score(DynamicObject* o, uint32_t squaredDistance) override {
    if (o->lifeState != 3 || o->side != kHostileSide) return 0;
    // The complement turns a small distance into a large score: 100 gives 4294967195. The floor of
    // 1 keeps a match at the greatest distance apart from the 0 given to objects that do not
    // qualify.
    return std::max<uint32_t>(~squaredDistance, 1);
  }
};

}  // namespace

// Update relies on the bit and does not work it out again, so a newcomer has to be sorted here;
// one created inside without its bit would be pushed out.
void AreaField::Listener::OnObjectCreated(DynamicObject* object) {
  if (!field) return;
  // While the field is off no object holds its bit, the new one neither.
  if (field->on)
    field->TestInside(object, int64_t(field->radius) * field->radius);
  else
    object->controlKey &= ~field->memberBit;
}

AreaField::AreaField() {
  listener.field = this;
  // The bit must be taken before SetActive, which writes it into the objects.
  memberBit = BitAllocator_Take(&memberBit);
  scale = static_cast<uint16_t>(radius);
  SetActive(true, 0);
  CreationListener_Register(registrations, &listener);
  AreaField_LightColour = 15u << 8;
}

// The order matters: the bit leaves every physical object before it is given back, so its next
// user does not find it set, and the registrations go last so that no creation is reported to a
// field that is gone.
AreaField::~AreaField() {
  SetActive(false, 0);
  if (memberBit) BitAllocator_Release(&memberBit, memberBit);
  while (ObjectListNode* n = registrations.First()) ListenerLink_Remove(static_cast<ListenerLink*>(n->owner));
}

bool AreaField::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  switch (key) {
    case 16:
      // Only the number changes here. The inside bits still follow the old radius until SetActive
      // runs again, as it does in OnCreated.
      radius = value.U16();
      scale = static_cast<uint16_t>(radius);
      return true;
    case 17:
      height = value.U16();
      return true;
    case 18:
      keyItem = value.U16();
      return true;
    case 19:
      openWhenClear = value.U8() != 0;
      return true;
    case 20:
      hint = value.U32();
      return true;
    default:
      return false;
  }
}

void AreaField::OnCreated() {
  DynamicObject::OnCreated();
  scale = static_cast<uint16_t>(radius);
  if (on) SetActive(true, 0);
}

bool AreaField::Holds(const DynamicObject* object) const { return memberBit == 0 || (object->controlKey & memberBit); }

// Clearing first means that an object which does not count, or has left, ends without the bit. An
// object exactly on the wall is outside.
void AreaField::TestInside(DynamicObject* o, int64_t squaredRadius) const {
  o->controlKey &= ~memberBit;
  const bool counts = (o->flags & kFlagControllable) ? !(o->flags & kFlagUnderControl)
                                                     : (o->flags & kFlagCollidable) && !(o->flags & kFlagFixed);
  if (!counts) return;
  // Scaling the height difference by radius over height turns the ellipsoid into a sphere. With
  // radius 1024 and height 768, an object 384 above the centre gets dy = -512; at dx = 800 the sum
  // is 902144, below 1048576, so it is inside.
  int64_t dy = Diff(position.y, o->position.y) * radius / Height();
  // A positive difference means the object is below the centre. Dropping it leaves only the
  // horizontal distance, which makes the lower part a cylinder.
  if (dy > 0) dy = 0;
  const int64_t dx = Diff(position.x, o->position.x), dz = Diff(position.z, o->position.z);
  if (dx * dx + dy * dy + dz * dz < squaredRadius) o->controlKey |= memberBit;
}

void AreaField::SetActive(bool active, int32_t offTime) {
  if (active) {
    const int64_t r2 = int64_t(radius) * radius;
    // All bits are made afresh, so an object that crossed while the field was off now belongs to
    // the side where it stands. This is what makes a short opening a passage.
    ForEachPhysical([&](DynamicObject* o) {
      TestInside(o, r2);
      return true;
    });
  } else {
    offTimer = offTime;
    ForEachPhysical([&](DynamicObject* o) {
      o->controlKey &= ~memberBit;
      return true;
    });
  }
  // Update lets energy rise or fall by powered, so a field switched on again soon starts from the
  // glow it had left.
  on = powered = active ? 1 : 0;
}

bool AreaField::HostileNear() {
  ObjectSearchExcluding search;
  search.origin = this;
  search.requiredFlags = kFlagLiveTarget;
  search.excludedFlags = kFlagUnderControl;
  // At radius 1024 the reach is 4608. The square is held to 32 bits because the search takes no
  // more, which begins to matter at radius 31488.
  const int64_t reach = (int64_t(radius) + kSearchMargin) * 2;
  search.squaredRadius = static_cast<uint32_t>(std::min<int64_t>(reach * reach, UINT32_MAX));
  HostileScorer scorer;
  search.Run(scorer);
  return search.best != nullptr;
}

// A field of side 18 opens for its own side for 5 s without looking for hostiles. Other fields
// open for 2 s, and only with no hostile near; a field of side 2 also accepts side 1.
void AreaField::Touch(DynamicObject* o) {
  if (openWhenClear && (o->side == side || (o->side == 1 && side == 2))) {
    if (side == kHostileSide)
      SetActive(false, kShortOffTime);
    else if (!HostileNear())
      SetActive(false, kPassOpenTime);
  }
  // The key is tested apart from side and hostiles, so its holder gets through even when the test
  // above refused.
  if (keyItem != 0)
    if (ObjectPlayer* p = Player_Hooks.findByObject ? Player_Hooks.findByObject(o->handle) : nullptr;
        p && p->HasItem(keyItem))
      SetActive(false, kPassOpenTime);
}

// dx, dy and dz lead from the field's centre to the object, with dy already scaled as in Update. k
// is the centre distance at which the object just touches the wall from its side.
void AreaField::PushAtWall(DynamicObject* o, int64_t dx, int64_t dy, int64_t dz, int64_t squared, int64_t k,
                           bool inward) {
  const double length = std::sqrt(double(squared));
  // An object exactly at the centre has no direction to be pushed in, and dividing by its length
  // would fail.
  if (length <= 0) return;
  const double ux = double(dx) / length, uy = double(dy) / length, uz = double(dz) / length;
  const bool playerObject = Player_Hooks.findByObject && Player_Hooks.findByObject(o->handle);
  const double s = playerObject ? 600 : 200;
  const double along = o->velocity.x * ux + o->velocity.y * uy + o->velocity.z * uz;
  // The change that brings the speed along the radius to s, leaving sideways motion alone. A
  // player's object inside that moves outward at 300 gets -900, which makes it 600 inward.
  const double amount = inward ? -(along + s) : s - along;
  const auto part = [](double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); };
  o->AddVelocity({part(amount * ux), part(amount * uy), part(amount * uz)});
  if (o->mass == 1) {
    // Aims one unit past the contact distance: inside with k = 900 and length 910 this is -11, to
    // 899; outside with k = 1100 and length 1090 it is 11, to 1101.
    const double back = inward ? double(k) - length - 1 : double(k) - length + 1;
    ShortVector displacement{part(ux * back), part(uy * back), part(uz * back)};
    // The signal's value is the address of a local, so the receiver may use it only during the
    // call.
    o->HandleSignal(this, static_cast<uint32_t>(std::min<int64_t>(squared, UINT32_MAX)), 5,
                    reinterpret_cast<intptr_t>(&displacement));
  } else {
    o->HandleSignal(this, static_cast<uint32_t>(std::min<int64_t>(squared, UINT32_MAX)), 5, 0);
  }
}

void AreaField::Update(uint32_t dt) {
  const int64_t step = dt;
  energy = static_cast<int32_t>(std::clamp<int64_t>(energy + (powered ? step : -step), 0, kEnergyTop));
  // The end comes when each signal 7 has been matched by a signal 8. signalled keeps a field that
  // never got a signal 7 from ending, and clearing it makes the end happen once.
  if (signalled && signalCount == 0) {
    // The field's end: its item and hint to the local player.
    signalled = 0;
    if (ObjectPlayer* p = LocalPlayer()) {
      if (itemId) p->GiveItem(itemId, 0);
      if (hint) p->ShowHintOnce(static_cast<int32_t>(hint), false);
    }
    if (hint)
      SetActive(false, 0);
    else
      Kill();
    return;
  }
  clock += dt;
  if (offTimer > 0) {
    offTimer = static_cast<int32_t>(std::max<int64_t>(int64_t(offTimer) - step, 0));
    if (offTimer == 0) SetActive(true, 0);
  }

  if (on) {
    ForEachPhysical([&](DynamicObject* o) {
      // Objects skipped here are neither pushed nor able to open the field, whatever their bit
      // says.
      if (o == this || (o->flags & (kFlagFixed | kFlagUnderControl)) || !(o->flags & kFlagCollidable)) return true;
      const int64_t r = o->scale;
      const int64_t dx = Diff(o->position.x, position.x), dz = Diff(o->position.z, position.z);
      int64_t dy = Diff(o->position.y, position.y) * radius / Height();
      // The difference is taken the other way round than in TestInside, so here it is the negative
      // values that lie below the centre.
      if (dy < 0) dy = 0;
      const int64_t d2 = dx * dx + dy * dy + dz * dz;
      if (Holds(o)) {
        // With radius 1024 and an object of scale 100, one inside touches beyond 156 and is pushed
        // beyond 924. One outside touches within 1892 and is pushed within 1124.
        const int64_t k = radius - r;
        if (d2 > (k - kWallBand) * (k - kWallBand)) Touch(o);
        // on is read again because Touch may just have opened the field; the object must then not
        // be pushed, and the walk ends.
        if (on && d2 > k * k) PushAtWall(o, dx, dy, dz, d2, k, true);
      } else {
        const int64_t k = radius + r;
        if (d2 < (k + kWallBand) * (k + kWallBand)) Touch(o);
        if (on && d2 < k * k) PushAtWall(o, dx, dy, dz, d2, k, false);
      }
      return on != 0;
    });
  }
  // A field off for good stays so, whoever passes.
  if (side != kHostileSide && (on || offTimer > 0)) PlayerPassage();
}

void AreaField::PlayerPassage() {
  DynamicObject* v = Player_LocalVehicle();
  if (!v) return;
  const int64_t dx = Diff(v->position.x, position.x), dy = Diff(v->position.y, position.y),
                dz = Diff(v->position.z, position.z);
  // Unlike the walk in Update, this distance is not scaled by the height, so the passage zone is a
  // true sphere band.
  const int64_t d2 = dx * dx + dy * dy + dz * dz;
  const auto q = static_cast<uint32_t>(std::min<int64_t>(d2, UINT32_MAX));
  const int64_t r = radius;
  // The notice that the way is open is given once in the field's life, on an approach within
  // radius + 2560 with no hostile near.
  if (!warned && d2 < (r + kWarnReach) * (r + kWarnReach) && !HostileNear()) {
    v->HandleSignal(this, q, 4, kPassableText);
    warned = 1;
  }
  if (d2 <= (r - kWallBand) * (r - kWallBand) || d2 >= (r + kWallBand) * (r + kWallBand)) return;
  // From inside, the wall opens for the vehicle even with hostiles near; from outside only without
  // them.
  if (d2 < r * r || !HostileNear()) {
    SetActive(false, kPassOpenTime);
  } else if (clock > lastWarning + kWarningInterval) {
    v->HandleSignal(this, q, 4, kBlockedText);
    if (ObjectPlayer* p = LocalPlayer()) p->ShowHintOnce(kBlockedHint, false);
    lastWarning = clock;
  }
}

bool AreaField::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  // SetActive(false, 0) overwrites both values before the base class has answered, so they are
  // kept for undoing a refused take.
  const uint8_t wasOn = on;
  const int32_t wasOffTimer = offTimer;
  if (take)
    SetActive(false, 0);
  else
    offTimer = kPassOpenTime;
  const bool done = DynamicObject::TakeControl(take, by, saved);
  if (take && !done) {
    if (wasOn)
      SetActive(true, 0);
    else
      offTimer = wasOffTimer;
  }
  return done;
}

int32_t AreaField::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  switch (code) {
    case 7:
      ++signalCount;
      signalled = 1;
      SetActive(true, 0);
      break;
    case 8:
      --signalCount;
      break;
    case 11:
    case 12:
      // Larger fields ignore these two codes.
      if (radius < kSmallField) SetActive(false, kShortOffTime);
      break;
    default:
      break;
  }
  return 0;
}

void AreaField::DrawPass() {
  if (on) DynamicLight_Add(position.x, position.z, radius * 5 / 4, AreaField_LightColour);
}

void AreaField::Draw(RenderView& view) {
  const uint8_t* map = Landscape_CurrentMap();
  // This direction stays in use when there is no map or its sun vector has no length.
  FloatVector sun{1, 0, 0};
  if (map) {
    int32_t words[3];
    LandscapeMap_SunDirection(map, words);
    const float x = float(words[0] / 4), y = float(words[1] / 4), z = float(words[2] / 4);
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) sun = {x / length, y / length, z / length};
  }
  const uint8_t grey[4] = {32, 32, 32, 0};
  View_SetLight(sun, grey);
  View_SetObjectPosition(position.x, position.y, position.z);
  if (!on || !view.drawList) return;

  const bool fine = Settings_Word(kSettingDetailLevel) == 1;
  const int rings = fine ? 16 : 8, strips = fine ? 32 : 16;
  const PointProjector project =
      view.projection && view.projection->objectFogged ? view.projection->objectFogged : View_ProjectObjectPointFogged;
  const uint32_t waves = Level_WavesFlag();
  const int32_t energyLevel = energy >> 10;
  // Columns of ring points, top to equator, projected; the column of the
  // last strip's far side is the first again.
  struct Column {
    ProjectedPoint point[17];
    int32_t brightness;
  };
  Column columns[2];
  const auto build = [&](Column& c, int strip) {
    // Angles run 65536 to the full turn: strip 8 of 32 is 16384, a quarter turn. The cosine is the
    // sine a quarter turn further on.
    const int32_t a = strip * 65536 / strips;
    const int32_t sinA = SineTable_Lookup(a), cosA = SineTable_Lookup(a + 0x4000);
    bool clamped = false;
    ShortVector last{0, 0, 0};
    for (int i = 0; i <= rings; ++i) {
      // Runs from a half turn at the top, where the ring's radius is 0, to a quarter turn at the
      // equator, where it is full. Ring 8 of 16 is at 24576 and gives about 724 out and 543 up for
      // radius 1024 and height 768.
      const int32_t e = 32768 - i * 16384 / rings;
      const int64_t sinE = SineTable_Lookup(e);
      ShortVector offset{static_cast<int16_t>((int64_t(radius) * sinA >> 15) * sinE >> 15),
                         static_cast<int16_t>(int64_t(height) * SineTable_Lookup(e - 16384) >> 15),
                         static_cast<int16_t>((int64_t(radius) * cosA >> 15) * sinE >> 15)};
      // Once a point has met the ground, the rest of the column repeats it, so the shell ends
      // there instead of running on below the surface.
      if (clamped) {
        offset = last;
      } else {
        const int16_t x = Wrap16(position.x + offset.x), z = Wrap16(position.z + offset.z);
        int32_t floor = Landscape_GetHeight(map, x, z);
        if (map)
          floor = std::max<int32_t>(floor, Water_GetSurfaceHeight(map, x, z, GameClock.ticks, waves, Wrap16(floor)));
        const int32_t lowest = floor + kGroundClearance - position.y;
        if (offset.y < lowest) {
          offset.y = Wrap16(lowest);
          clamped = true;
        }
        last = offset;
      }
      project(c.point[i], offset.x, offset.y, offset.z);
    }
    // A ripple that runs round the dome and repeats every 128 ticks. At full energy, where
    // energyLevel is 488, it moves the brightness between about 1200 and 2000.
    const int32_t wave = SineTable_Lookup(static_cast<int32_t>(GameClock.ticks * 512 + uint32_t(a))) * 400 >> 15;
    c.brightness = (wave + 1600) * energyLevel / 488;
  };
  // Light fades with depth: brightness 1600 gives 102 at the eye and 51 at depth 4000.
  const auto light = [](int32_t brightness, int32_t depth) {
    // Points behind the eye count as at it.
    const int64_t below = std::max<int64_t>(depth, 0) / 2 + 2000;
    return static_cast<uint8_t>(std::clamp<int64_t>(128 * int64_t(brightness) / below, 0, 255));
  };
  const bool zBuffer = view.drawList->IsZBufferEnabled();
  build(columns[0], 0);
  for (int j = 0; j < strips; ++j) {
    // Two columns take turns: strip 1 uses columns[1], built for strip 0, as its left side and
    // overwrites columns[0] for its right.
    Column& left = columns[j & 1];
    Column& right = columns[(j + 1) & 1];
    build(right, j + 1 == strips ? 0 : j + 1);
    for (int i = 0; i < rings; ++i) {
      const ProjectedPoint* corner[4] = {&left.point[i], &right.point[i], &right.point[i + 1], &left.point[i + 1]};
      const int32_t bright[4] = {left.brightness, right.brightness, right.brightness, left.brightness};
      uint8_t all = 0xFF;
      bool near = false, fogged = false;
      for (const ProjectedPoint* p : corner) {
        all &= p->zone;
        near = near || p->depth <= kNearDepth;
        fogged = fogged || p->fog != 0;
      }
      // A quad is dropped when all four corners lie beyond the same screen edge, or when even one
      // is too near the eye; it is not cut at the near plane.
      if (near || (all & (kClipLeft | kClipRight | kClipAbove | kClipBelow))) continue;
      const int16_t graphicId = i == 0                                ? kTopGraphic
                                : (j == strips - 1 && i == rings / 2) ? kMarkGraphic
                                                                      : kWallGraphic;
      const uint8_t* graphic = Game_GetGraphic(graphicId);
      if (!graphic) continue;
      const int primitive = fogged ? kPrimTexGouraudFog : kPrimTexGouraud;
      PrimitiveRecordWriter quad(primitive, 4);
      for (int c = 0; c < 4; ++c) {
        quad.Vertex(c, corner[c]->x, corner[c]->y, corner[c]->depth);
        const uint8_t v = light(bright[c], corner[c]->depth);
        quad.Light(c, v, v, v);
      }
      quad.Graphic(graphic);
      if (fogged) {
        quad.FogColour(view.fogColour);
        for (int c = 0; c < 4; ++c) quad.FogAmount(c, corner[c]->fog);
      }
      const int64_t depth = (int64_t(corner[0]->depth) + corner[1]->depth + corner[2]->depth + corner[3]->depth) / 4;
      const GraphicRecord record{graphic};
      const uint8_t texture = record.TextureIndex(0);
      // With a z-buffer, quads without a texture or with one of these flags still need an order,
      // so they get depth keys in a range of their own. The others are keyed by texture.
      const bool depthSorted = texture == kNoTexture || (record.Entry(texture).flags & 0x39);
      const int32_t sortKey = !zBuffer      ? static_cast<int32_t>(depth)
                              : depthSorted ? static_cast<int32_t>((static_cast<uint32_t>(depth) >> 1) + 0xC0000000u)
                                            : Texture_SortKey(Texture_StableId(graphicId, texture));
      // Rounded up to whole 16-byte units: a record of 100 bytes takes 7 units, and the copy below
      // moves 112 bytes.
      const uint32_t units = (quad.Size() + 15) / 16;
      void* payload = view.drawList->Add(sortKey, Renderer::SlotOperation(kSlotFirstQuad + primitive), 0, 0, 0, units);
      std::memcpy(payload, quad.Record(), units * 16);
    }
  }
}
