// Furniture: the scenery the map places on grid vertices. Furniture record 0
// gives each kind byte of a placement its shape and its reaction; a piece
// reacts to hits, blasts and triggers by playing a timed action sequence
// (sounds, effects, explosions, damage stages, burning, wrecking, removal,
// dropped items), and the runner plays the active sequences every frame.
// The landscape renderer draws the pieces through Furniture_DrawPiece and
// walks a z line's pieces with LandscapeMap_ColumnList (Map.h).
//
// A placement's state byte: bits 0-1 the damage level (animation channel
// 1), bit 2 as the map data has it, bit 3 burning, bits 4-7 the orientation
// in sixteenths of a turn.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/landscape/Damage.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"
#include "kit/model/ModelCollide.h"
#include "kit/model/ValueSource.h"

struct RenderView;

DECLARE_MODULE(FurnitureModule);
Status Furniture_Open();
void Furniture_Close();

// The map-cell services' module: the value source's rows, the orientation
// transforms, an empty action list and the map-cell listener.
DECLARE_MODULE(MapCellsModule);

inline constexpr uint8_t kFurnitureDamageBits = 0x03;
inline constexpr uint8_t kFurnitureBurning = 0x08;
inline constexpr int kFurnitureReactions = 42;
// Kinds 253 (wreck), 254 and 255 (scorched wreck) never react to damage.
inline constexpr uint8_t kFurnitureFirstInert = 253;

// The state byte as the network's furniture damage message carries it: the
// damage level, set from a received value (above 3 counts as 3; the other
// bits stay), and a destroyed piece (kind 0, state cleared).
inline uint8_t Furniture_DamageOf(const uint8_t* entry) { return entry[2] & kFurnitureDamageBits; }
inline void Furniture_SetDamageLevel(uint8_t* entry, uint32_t damage) {
  entry[2] = static_cast<uint8_t>((entry[2] & ~kFurnitureDamageBits) | (damage > 3 ? 3 : damage));
}
inline void Furniture_Destroy(uint8_t* entry) { entry[2] = entry[3] = 0; }

// A kind of Furniture record 0: its shape id and reaction index; false when
// there is no record.
struct FurnitureKind {
  int16_t shape;
  uint8_t reaction;
};
bool Furniture_GetKind(uint8_t kind, FurnitureKind& out);

// A piece found on the map: its entry {u16 key, state, kind}, its kind and
// its anchor (vertex x, vertex height, vertex z).
struct FurniturePiece {
  uint8_t* entry;
  FurnitureKind kind;
  ShortVector anchor;
};
// The piece of the vertex under (x, z) in the current cell size: the vertex
// must carry the furniture bit and a placement of non-zero kind.
bool Furniture_PieceAt(int16_t x, int16_t z, FurniturePiece& out);

struct FurnitureAction;
// A step: its delay in microseconds (waited before it runs), its operation
// (null ends the sequence) and its argument (a number, or a blast record).
using FurnitureStepOp = bool (*)(FurnitureAction& action, FurniturePiece* piece, const ShortVector& position,
                                 intptr_t argument);
struct FurnitureStep {
  uint32_t delay;
  FurnitureStepOp op;
  intptr_t argument;
};

// The sequences and the step operations they are made of.
extern const FurnitureStep FurnitureBreak[], FurnitureRemove[], FurnitureBurn[], FurnitureExplode[], FurnitureWreck[],
    FurnitureChain[], FurnitureDrop[];
extern const BlastRecord FurnitureBlastA, FurnitureBlastB;
bool FurnitureStep_StopWhenGone(FurnitureAction&, FurniturePiece*, const ShortVector&, intptr_t);
bool FurnitureStep_SetDamage(FurnitureAction&, FurniturePiece*, const ShortVector&, intptr_t);

// A reaction: damage profile (10 {u16 threshold, u16 factor} pairs),
// threshold, sequence and the item the piece stands for.
struct FurnitureKindInfo {
  const uint8_t* profile;
  uint32_t threshold;
  const FurnitureStep* sequence;
  uint16_t item;
};
extern const FurnitureKindInfo FurnitureKindInfos[kFurnitureReactions];
// The reaction of an index, or null above 41 (an inert kind).
const FurnitureKindInfo* Furniture_Reaction(uint8_t index);

// One running sequence, in start order in FurnitureActions.
struct FurnitureAction {
  ObjectListNode link;
  int16_t x, height;
  uint32_t z;
  uint32_t key;  // (z & ~mask) << 16 | (x & ~mask)
  int32_t timer;
  const FurnitureStep* step;  // null once the sequence has ended
  uint32_t stopWhenGone;
  int32_t burnCountdown;
};
extern ObjectList FurnitureActions;
uint32_t Furniture_Key(int16_t x, int16_t z);
FurnitureAction* FurnitureAction_Find(uint32_t key);

// The entry of vertex (xIndex, zIndex), or null: a binary search of the z
// line's list.
uint8_t* Landscape_FindFurniture(const void* map, uint32_t xIndex, uint32_t zIndex);
// 1 when the piece at (x, z) reacted to the damage; 0 in a network session.
int32_t Landscape_HitFurniture(int16_t x, int16_t z, const DamageRecord& damage);
// Starts the piece's sequence without a damage test (not in a session).
void Landscape_TriggerFurniture(int16_t x, int16_t z);
// The blast over the pieces around the centre: the number that reacted.
int32_t Landscape_BlastFurniture(const BlastRecord& blast, const ShortVector& centre);
// 1 when started; 0 when the piece's key already runs one or there is no
// memory.
int32_t FurnitureAction_Start(int16_t x, int16_t z, const FurnitureStep* sequence);
void FurnitureAction_UpdateAll(int32_t dt);
void FurnitureAction_StopAll();
// Removes the group of pieces of the reaction around the position; their
// number.
int32_t Landscape_ClearConnected(const ShortVector& position, uint8_t reaction);
int32_t Landscape_ClearConnectedFine(const ShortVector& position, uint8_t reaction);
// The item id of the piece at (x, z), 0 without one.
uint16_t Landscape_GetFurnitureItem(int16_t x, int16_t z);
// Orientation transform state >> 4: the identity turned about the vertical
// axis by sixteenths of a turn.
const Matrix& Landscape_GetFurnitureTransform(uint8_t state);
// The map cell word at (x, z) under the current mask.
void Landscape_GetCell(const void* map, uint16_t& out, int16_t x, int16_t z);
// Integer length; a squared sum with its top bit set gives 2 x isqrt(sum / 4).
int32_t Vec3s_Length(const ShortVector& v);

// Furniture collision: the contact and the piece that gave it.
struct FurnitureHit {
  CollisionResult contact;
  uint8_t kind;
  ShortVector anchor;
  int32_t hitRadius;
  const uint8_t* shape;
};
enum FurnitureQueryMode : uint32_t { kFurnitureQueryPoint = 0, kFurnitureQuerySphere = 1 };
// The pieces of the vertices at offsets -(radius + 512) to radius + 512 in
// cell steps around the position; the first hit wins.
bool Landscape_CollideFurnitureNear(FurnitureHit& out, const ShortVector& position, int32_t radius, uint32_t mode);
// The piece of the position's vertex against the point (radius 0) or the
// sphere: none without a piece, for hit radius 0 or beyond hit radius +
// radius.
bool Landscape_CollideFurnitureCell(FurnitureHit& out, const ShortVector& position, int32_t radius, uint32_t mode);

// Draws the piece of the entry anchored at the vertex (x, z): damage and
// time as its channels, the burning glow through the fog, smoke from a
// damaged piece. The view's fog is the same afterwards.
void Furniture_DrawPiece(RenderView& view, uint8_t* entry, int16_t x, int16_t z);

// Channel 0 the 50 Hz ticks, channel 1 the damage x 16384; emitter points
// (kind 7) are the model's point and may smoke.
class FurnitureValueSource final : public ValueSource {
 public:
  int16_t GetValue(const ModelContext& context, uint32_t channel) override;
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  FloatVector rows[3]{};
  const uint8_t* entry = nullptr;
};
// Every channel 0, every point the model's point.
class FurnitureQuerySource final : public ValueSource {
 public:
  int16_t GetValue(const ModelContext&, uint32_t) override { return 0; }
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
};
extern FurnitureValueSource FurnitureSource;
extern FurnitureQuerySource FurnitureQuery;
