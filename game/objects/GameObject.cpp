/*
 * Gives world objects their shared life: construction enters an object in the current manager's
 * update, draw and parked lists, loading places it and then reads its list word, and killing hands
 * it to the dying list. Membership is held twice, as list nodes and as flag bits 0 and 1, so the
 * two list switches change both together. Flag changes go through one writer, which also records
 * when the network has something to send. The graphic layer adds a model with its collision
 * radius, ray test and lit drawing, the oriented layer a rotation, and the value source answers
 * the model code from the object.
 */
#include "game/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/objects/ObjectManager.h"
#include "game/resources/GameResources.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"

constinit const Matrix SharedIdentityTransform = IdentityMatrix;

FloatVector Transform_HorizontalForward(const Matrix& m) {
  // 1.0 becomes 4096. Going through 64-bit and unsigned types makes a component outside the 16-bit
  // range wrap instead of being an undefined conversion.
  const auto fixed = [](float v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(4096.0f * v))));
  };
  FloatVector h;
  h.SetNormalised(fixed(m.row[2].x), 0, fixed(m.row[2].z));
  return h;
}

// The nodes are appended without touching the flags, because the initial value 0x08000003 already
// has both list bits set. With no manager the nodes stay out of the lists.
GameObject::GameObject() {
  drawNode.owner = updateNode.owner = parkNode.owner = this;
  if (ObjectManager* m = ObjectManager_Current()) {
    m->currentUpdate->Append(&updateNode);
    m->currentDraw->Append(&drawNode);
    m->parked.Append(&parkNode);
  }
}

GameObject::~GameObject() {
  drawNode.Unlink();
  updateNode.Unlink();
  parkNode.Unlink();
}

// Keys 0 and 1 are accepted without effect; derived classes pass them down here, and a false
// answer makes Initialise refuse the object.
bool GameObject::SetProperty(uint32_t key, ByteReader&) { return key <= 1; }

bool GameObject::Initialise(uint16_t id, const void* levelRecord) {
  templateId = id;
  if (!Validate()) return false;
  if (!levelRecord) return true;
  const RecordBlock where = GameResources_BlockOf(levelRecord);
  if (!where.block) return false;
  ByteReader block(where.block, where.size, kDataCorrupt, "Level");
  bool ok = true;
  // A failed read or a zero word ends the whole list here as a status, which is released and
  // turned into false. Properties applied before the failure stay applied.
  Status s = Catch_Try([&] {
    ByteReader list =
        block.At(static_cast<size_t>(static_cast<const uint8_t*>(levelRecord) - where.block),
                 block.Size() - static_cast<size_t>(static_cast<const uint8_t*>(levelRecord) - where.block));
    const int32_t count = list.I32();
    for (int32_t i = 0; i < count && ok; ++i) {
      const uint32_t word = list.U32();
      if (word == 0) block.Fail("property %d of an object has no record", i);
      // Words are offsets from the start of the block, not of the record, plus one so that 0 can
      // mean none: word 41 reads at byte 40.
      ByteReader property = block.At(word - 1, block.Size() - (word - 1));
      const uint32_t key = property.U32();
      ok = SetProperty(key, property);
    }
  });
  if (s) {
    Status_Release(s);
    return false;
  }
  return ok;
}

void GameObject::Place(const PlaceParams& params) {
  levelIndex = static_cast<int16_t>(params.levelIndex);
  if (params.position) position = {params.position[0], params.position[1], params.position[2]};
}

// Place is virtual, so a derived class's graphic and angles are taken in before the template's
// flags are read.
void GameObject::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  ReadTemplate(data);
}

IntVector& GameObject::GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) {
  out = {0, 0, 0};
  return out;
}

int16_t GameObject::GetAttribute(uint32_t) { return 0; }
DynamicObject* GameObject::AsDynamic() { return nullptr; }
void GameObject::OnCreated() {}

// OnActivate runs first, so an override still sees the activated flag clear.
void GameObject::Activate() {
  OnActivate();
  SetFlags(kFlagActivated);
}

// An object whose class does not override this leaves the update list at its first update; Draw
// and UpdateGhost below do the same for theirs.
void GameObject::Update(uint32_t) { SetInUpdateList(false); }
void GameObject::DrawPass() { WriteFlags(flags & ~kFlagWantsDrawPass); }
void GameObject::Draw(RenderView&) { SetInDrawList(false); }
void GameObject::OnDestroy() {}
void GameObject::OnActivate() {}
bool GameObject::Validate() { return true; }
void GameObject::UpdateGhost(uint32_t) { SetInUpdateList(false); }
void GameObject::OnNetStart() { dirtyMask = 0; }

void GameObject::WriteFlags(uint32_t value) {
  // The XOR leaves just the bits that differ, so it must come before the assignment. Clearing bit
  // 2 marks the object dirty; clearing bit 27 does not, nor does writing an unchanged value.
  if ((value ^ flags) & kNetworkFlags) dirtyMask |= kDirtyFlags;
  flags = value;
}

void GameObject::SetFlags(uint32_t bits) { WriteFlags(flags | bits); }

// The node is unlinked before it is appended, since it can sit in one list at a time. An object
// that is switched off waits in the parked list.
void GameObject::SetInDrawList(bool on) {
  drawNode.Unlink();
  ObjectManager* m = ObjectManager_Current();
  if (on) {
    WriteFlags(flags | kFlagInDrawList);
    if (m) m->currentDraw->Append(&drawNode);
  } else {
    WriteFlags(flags & ~kFlagInDrawList);
    if (m) m->parked.Append(&drawNode);
  }
}

void GameObject::SetInUpdateList(bool on) {
  updateNode.Unlink();
  ObjectManager* m = ObjectManager_Current();
  if (on) {
    WriteFlags(flags | kFlagInUpdateList);
    if (m) m->currentUpdate->Append(&updateNode);
  } else {
    WriteFlags(flags & ~kFlagInUpdateList);
    if (m) m->parked.Append(&updateNode);
  }
}

// Nothing is freed here: the object only loses its lists and its live flags and queues as dying
// through parkNode, so the caller may still touch it, but should return soon as FurnitureTrigger
// does.
void GameObject::Kill() {
  SetInUpdateList(false);
  SetInDrawList(false);
  WriteFlags(flags & ~(kFlagCollidable | kFlagLiveTarget | kFlagControllable | kFlagPresent));
  if (ObjectManager* m = ObjectManager_Current()) m->dying.Append(&parkNode);
}

void GameObject::ReadTemplate(ByteReader& data) {
  const uint32_t word = data.U32();
  SetInDrawList(word & 1);
  SetInUpdateList(word & 2);
  // The switches above have moved the nodes to match bits 0 and 1 of the word, so the flags can
  // now take it whole. The low 24 bits are replaced, while the top 8 keep what was set and gain
  // what the word adds.
  WriteFlags((flags & 0xFF000000u) | word);
}

void GameObject::PlaceOnGround() { position.y = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z); }

void GameObject::GetGroundNormal(FloatVector& out) const {
  const uint8_t* map = Landscape_CurrentMap();
  auto h = [&](int32_t dx, int32_t dz) {
    return static_cast<int32_t>(
        Landscape_GetHeight(map, static_cast<int16_t>(position.x + dx), static_cast<int16_t>(position.z + dz)));
  };
  // Differences span 128 units, so the unscaled normal is (-dx / 128, 1, -dz / 128), here
  // multiplied by 16384. With dx 128 and dz 0 the length is about 23170 and the result (-0.707,
  // 0.707, 0). The result has length 1 when either difference is 0 and is a little shorter when
  // both slope.
  const int32_t dz = h(0, 64) - h(0, -64);
  const int32_t dx = h(64, 0) - h(-64, 0);
  const float length = std::sqrt(static_cast<float>(dz * dz + 16384)) * std::sqrt(static_cast<float>(dx * dx + 16384));
  out = {-128.0f * static_cast<float>(dx) / length, 16384.0f / length, -128.0f * static_cast<float>(dz) / length};
}

bool GraphicObject::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 2) return GameObject::SetProperty(key, value);
  if (key != 2) return false;
  graphicId = value.U16();
  // Bit 0x100 marks the graphic as changed, apart from the flags' own dirty bit.
  dirtyMask |= 0x100;
  ResolveGraphic();
  return true;
}

void GraphicObject::Place(const PlaceParams& params) {
  GameObject::Place(params);
  scale = 256;
  if (!params.graphic) return;
  graphicId = *params.graphic;
  if (graphicId == kNoGraphic) {
    WriteFlags(flags & ~kFlagCollidable);
    return;
  }
  ResolveGraphic();
}

// Both values are reset first, so nothing of the previous model survives a missing one. A model
// radius whose low 16 bits are 0 leaves the scale at 256. Collidable is only ever cleared here, so
// a later graphic with a radius does not bring it back.
void GraphicObject::ResolveGraphic() {
  // A missing Shape record acts as no graphic.
  const void* shape = graphicId == kNoGraphic ? nullptr : Resource_Entry(ResourceTable::Shape, graphicId);
  scale = 256;
  collisionRadius = 0;
  if (shape) {
    const ModelHeader header = Model_ReadHeader(shape);
    collisionRadius = header.collisionRadius;
    const uint16_t radius = static_cast<uint16_t>(static_cast<uint32_t>(header.radius));
    if (radius) scale = radius;
  }
  if (collisionRadius == 0) WriteFlags(flags & ~kFlagCollidable);
}

void GameObject::ScorchGround(int32_t count) {
  auto* map = const_cast<uint8_t*>(Landscape_CurrentMap());
  if (!map) return;
  const int32_t ground = Landscape_GetHeight(map, position.x, position.z);
  if (std::abs(position.y - ground) > 128) return;
  // Each pick lies 0, 64, 128 or 192 units away on each axis, either side. Picks can coincide, so
  // fewer than count + 1 cells may change; the mask clears a cell's top four bits and keeps the
  // rest.
  for (int32_t i = 0; i <= count; ++i) {
    auto offset = [] {
      const int32_t d = (FixMath_Random() & 3) * 64;
      return (FixMath_Random() & 1) ? -d : d;
    };
    const int32_t dx = offset();
    const int32_t dz = offset();
    const auto x = static_cast<int16_t>(position.x + dx), z = static_cast<int16_t>(position.z + dz);
    LandscapeMap_SetCell(map, x, z, LandscapeMap_Cell(map, x, z) & 0x0FFF);
  }
}

// The object is brought into the ray's frame, so the query sees the ray along +z from zero.
// Without a model the answer is false and result is left untouched.
bool GraphicObject::TraceRay(CollisionResult& result, const Matrix& rayMatrix, const ShortVector& rayOrigin,
                             int32_t length) {
  const auto* model =
      graphicId == kNoGraphic ? nullptr : static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, graphicId));
  if (!model) return false;
  ObjectRefValueSource source(this);
  ModelContext context{};
  rayMatrix.ComposeTransposed(context.object.matrix, *GetTransform());
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = &source;
  CollisionQuery query{};
  query.context = &context;
  query.model = model;
  // Narrowing the differences to 16 bits takes the short way across the world's seam: -32760 seen
  // from 32760 is -65520, which wraps to 16.
  rayMatrix.MulXYZ(query.position, static_cast<int16_t>(position.x - rayOrigin.x),
                   static_cast<int16_t>(position.y - rayOrigin.y), static_cast<int16_t>(position.z - rayOrigin.z));
  query.strategy = &ModelCollide_RayStrategy;
  query.rayMatrix = &rayMatrix;
  query.length = length;
  result = {0, {0, 0, 0}, -1};
  ModelCollide_Query(result, query);
  return result.hit == 1;
}

IntVector& GraphicObject::GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) {
  out = {position.x, Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z), position.z};
  return out;
}

void GraphicObject::UpdateControlled(uint32_t dt, const void*) { Update(dt); }
const Matrix* GraphicObject::GetTransform() { return &SharedIdentityTransform; }

void GraphicObject::Draw(RenderView& view) {
  if (graphicId == kNoGraphic) {
    SetInDrawList(false);
    return;
  }
  ObjectValueSource source(this);
  ModelDrawItem item{&source, {{position.x, position.y, position.z}, *GetTransform()}, static_cast<int16_t>(graphicId)};
  // Objects under control keep the light of the object drawn before them.
  if (!(flags & kFlagUnderControl)) {
    // Cells are 128 units wide, hence the shift by 7, and m wraps the index with the map's size.
    // An object outside the light grid gets nothing added.
    const uint32_t m = (~static_cast<uint32_t>(LandscapeCellMask) >> 7) & 511;
    const uint32_t cx = (static_cast<uint32_t>(position.x - DynamicLightGrid.originX) >> 7) & 511 & m;
    const uint32_t cz = (static_cast<uint32_t>(position.z - DynamicLightGrid.originZ) >> 7) & 511 & m;
    int32_t added[3] = {0, 0, 0};
    if (cx < kDynamicLightCells && cz < kDynamicLightCells)
      for (int c = 0; c < 3; ++c) added[c] = DynamicLightGrid.cells[cx * kDynamicLightCells + cz][c];
    int32_t ambient[3];
    uint8_t light[4] = {0, 0, 0, CurrentShade[3]};
    for (int c = 0; c < 3; ++c) {
      // The ambient part takes a quarter of the shade but the full dynamic light: shade 200 with
      // 100 added gives ambient 150 and a directional light of 300, clamped to 255.
      ambient[c] = std::clamp(CurrentShade[c] / 4 + added[c], 0, 255);
      light[c] = static_cast<uint8_t>(std::clamp(CurrentShade[c] + added[c], 0, 255));
    }
    View_SetAmbient(ambient[0], ambient[1], ambient[2]);
    View_SetLight(ViewLightDirection, light);
  }
  Model_DrawGraphic(view, item);
}

void OrientedObject::Place(const PlaceParams& params) {
  GraphicObject::Place(params);
  if (params.angles) {
    // Rotations do not commute, so the order Y, X, Z is part of what the angles mean. They turn
    // the matrix as it stands, which is the identity just for a newly built object.
    RotateY(params.angles[1]);
    RotateX(params.angles[0]);
    RotateZ(params.angles[2]);
  }
}

int16_t ObjectValueSource::GetValue(const ModelContext&, uint32_t channel) {
  // Only the low 16 bits of the clock are passed, so the value wraps every 65536 ticks.
  if (channel == 0) return static_cast<int16_t>(static_cast<uint16_t>(GameClock.ticks));
  return object->GetAttribute(channel);
}

IntVector& ObjectValueSource::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                       const uint16_t* operands) {
  object->GetPoint(out, context, kind, operands);
  // With reference 32760, a value of -32760 differs by 16 in 16 bits and comes out as 32776, next
  // to the reference and not a world away. The unsigned arithmetic keeps the wrap well defined.
  auto near = [](int32_t value, int32_t reference) {
    const auto d =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(reference)));
    return static_cast<int32_t>(static_cast<uint32_t>(reference) + static_cast<uint32_t>(static_cast<int32_t>(d)));
  };
  const IntVector& r = context.object.position;
  out = {near(out.x, r.x), near(out.y, r.y), near(out.z, r.z)};
  return out;
}
