// The world-object base chain below the dynamic object: GameObject (list
// memberships, flags, position, network bookkeeping), GraphicObject (a
// shape to draw and a collision radius) and OrientedObject (its own
// rotation). Every world object derives from them.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelCollide.h"
#include "kit/model/ModelRender.h"

class DynamicObject;

// Flags every class shares (the others are free for derived classes).
enum GameObjectFlag : uint32_t {
  kFlagInDrawList = 1u << 0,
  kFlagInUpdateList = 1u << 1,
  kFlagCollidable = 1u << 2,
  kFlagFixed = 1u << 3,
  kFlagPlayerDriven = 1u << 4,
  kFlagLiveTarget = 1u << 5,
  kFlagControllable = 1u << 6,
  kFlagUnderControl = 1u << 7,
  kFlagPresent = 1u << 8,
  kFlagNoDamageScale = 1u << 14,
  kFlagWrecked = 1u << 15,
  kFlagTouchingGround = 1u << 19,
  kFlagCreated = 1u << 20,
  kFlagDamageLatch = 1u << 21,
  kFlagDamageLatched = 1u << 22,
  kFlagActivated = 1u << 23,
  kFlagShotsPending = 1u << 24,
  kFlagVisible = 1u << 25,
  kFlagNoLandscape = 1u << 26,
  kFlagWantsDrawPass = 1u << 27,
  kFlagUnderWater = 1u << 29,
  kFlagAboveWater = 1u << 30,
  kFlagGhost = 1u << 31,
};
// Flags 0-8 travel in network updates; changing one marks the object dirty.
inline constexpr uint32_t kNetworkFlags = 0x1FF;
inline constexpr uint16_t kDirtyFlags = 0x2;
inline constexpr uint16_t kNoGraphic = 0xFFFF;

struct PlaceParams {
  const int16_t* position;  // x, y, z; null keeps the position
  const int16_t* angles;    // null: none
  const uint16_t* graphic;  // null keeps the graphic
  int32_t levelIndex;
};

class GameObject {
 public:
  GameObject();
  virtual ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // value reads the property's value at the key's width; a read past the
  // level record raises its status, which refuses the property.
  virtual bool SetProperty(uint32_t key, ByteReader& value);
  virtual void Place(const PlaceParams& params);
  // data reads the template from its list word on.
  virtual void LoadTemplate(const PlaceParams& params, ByteReader& data);
  virtual IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands);
  virtual int16_t GetAttribute(uint32_t channel);
  virtual DynamicObject* AsDynamic();
  virtual void OnCreated();
  virtual void Activate();
  virtual void Update(uint32_t dt);
  virtual void DrawPass();
  virtual void Draw(RenderView& view);
  virtual void OnDestroy();
  virtual void OnActivate();
  virtual bool Validate();
  virtual void UpdateGhost(uint32_t dt);
  virtual void OnNetStart();

  void SetInDrawList(bool on);
  void SetInUpdateList(bool on);
  void Kill();
  void SetFlags(uint32_t bits);
  // Writes the flags, marking the object dirty when flags 0-8 change.
  void WriteFlags(uint32_t value);
  void ReadTemplate(ByteReader& data);
  void SetPosition(const ShortVector& p) { position = p; }
  // Stores the template id, asks Validate, then applies the level record's
  // properties in order (a property list read from its block); false at the
  // first refusal, or when the list does not lie inside its block.
  bool Initialise(uint16_t templateId, const void* levelRecord);
  void PlaceOnGround();
  // Clears the shade of count + 1 cells around the object when it is near
  // the ground.
  void ScorchGround(int32_t count);
  void GetGroundNormal(FloatVector& out) const;

  // Signals (the searches' module): the sums of the answers.
  int32_t Broadcast(int32_t radius, int32_t code, intptr_t value);
  int32_t SignalSide(int32_t radius, int32_t code, intptr_t value, int32_t side);
  int32_t SignalHandle(uint32_t handle, int32_t radius, int32_t code, intptr_t value);
  int32_t SignalObject(DynamicObject* object, int32_t radius, int32_t code, intptr_t value);

  ObjectListNode drawNode;
  ObjectListNode updateNode;
  ObjectListNode parkNode;
  uint16_t scale = 0;
  int16_t levelIndex = -1;
  uint32_t flags = 0x08000003;
  uint16_t templateId = 0;
  ShortVector position{0, 0, 0};
  uint16_t dirtyMask = 0;
  uint32_t resendTime = 0;
};

class GraphicObject : public GameObject {
 public:
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Place(const PlaceParams& params) override;
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  void Draw(RenderView& view) override;
  virtual void UpdateControlled(uint32_t dt, const void* control);
  virtual const Matrix* GetTransform();

  void ResolveGraphic();
  // The ray query against the object's model; the ray runs along +z of the
  // ray matrix from the origin for the given length.
  bool TraceRay(CollisionResult& result, const Matrix& rayMatrix, const ShortVector& rayOrigin, int32_t length);

  uint16_t collisionRadius = 0;
  uint16_t graphicId = kNoGraphic;
};

class OrientedObject : public GraphicObject {
 public:
  OrientedObject() { matrix.SetIdentity(); }
  void Place(const PlaceParams& params) override;
  const Matrix* GetTransform() override { return &matrix; }

  ShortVector& MulShortVector(ShortVector& out, ShortVector v) const { return matrix.MulShortVector(out, v); }
  IntVector& MulIntVector(IntVector& out, IntVector v) const { return matrix.MulIntVector(out, v); }
  void MulVector(FloatVector& out, FloatVector v) const { matrix.MulVector(out, v); }
  ShortVector& TransposeMulShortVector(ShortVector& out, ShortVector v) const {
    return matrix.TransposeMulShortVector(out, v);
  }
  IntVector& TransposeMulIntVector(IntVector& out, IntVector v) const { return matrix.TransposeMulIntVector(out, v); }
  void TransposeMulVector(FloatVector& out, FloatVector v) const { matrix.TransposeMulVector(out, v); }
  void RotateX(int16_t angle) { matrix.RotateX(angle); }
  void RotateY(int16_t angle) { matrix.RotateY(angle); }
  void RotateZ(int16_t angle) { matrix.RotateZ(angle); }
  void RotateWorldY(int16_t angle) { matrix.RotateWorldY(angle); }
  void RotateByVector(const ShortVector& v) { matrix.RotateByVector(v); }
  void RotateByLocalVector(const ShortVector& v) {
    ShortVector world;
    matrix.TransposeMulShortVector(world, v);
    matrix.RotateByVector(world);
  }
  PackedAngles GetPackedAngles() const { return matrix.GetPackedAngles(); }
  void SetPackedAngles(PackedAngles angles) { matrix.SetPackedAngles(angles); }

  Matrix matrix;
};

// The transform of objects without their own rotation.
extern const Matrix SharedIdentityTransform;

// Where a frame heads across the ground: its forward row's x and z (in
// 1/4096ths, truncated) normalised; (1, 0, 0) when the row stands straight
// up or down.
FloatVector Transform_HorizontalForward(const Matrix& m);

// The value source of a drawn or collided world object: channel 0 the game
// clock's ticks, every other channel the object's attribute; points from
// the object, made continuous with the model's reference position (the
// 16-bit difference is added to it), so points near the world's seam stay
// together.
class ObjectValueSource : public ValueSource {
 public:
  explicit ObjectValueSource(GameObject* object) : object(object) {}
  int16_t GetValue(const ModelContext& context, uint32_t channel) override;
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;

  GameObject* object;
};

// The same answers, as the collision passes build it on the stack.
class ObjectRefValueSource final : public ObjectValueSource {
 public:
  using ObjectValueSource::ObjectValueSource;
};
