/*
 * Keeps the small objects standing on map cells and plays their timed reactions to damage. Each
 * piece is a four-byte entry inside the map itself: byte 3 is the kind, with zero for no piece,
 * and byte 2 packs damage level, burning flag and orientation. A hit or trigger resolves the entry
 * to a kind, the kind to a reaction, and the reaction to a step sequence that joins
 * FurnitureActions. FurnitureAction_UpdateAll then advances the sequences, whose steps write back
 * into the entry and call the landscape hooks. Drawing and collision read the same entries, so a
 * change shows at once.
 */
#include "game/landscape/Furniture.h"

#include <algorithm>
#include <new>
#include <vector>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/landscape/Map.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"
#include "kit/model/ModelRender.h"

DEFINE_MODULE(FurnitureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {FileModule_Open, FileModule_Close}, {CatchModule_Open, CatchModule_Close})

Status Furniture_Open() { return FurnitureModule.Open(); }
void Furniture_Close() { FurnitureModule.Close(); }

// Holds at most one action per cell key, because FurnitureAction_Start refuses a second. The nodes
// are embedded in the actions, so an action must be unlinked before its memory goes.
constinit ObjectList FurnitureActions;
// One shared instance serves every drawn piece: Furniture_DrawPiece overwrites its entry and rows
// before each model draw.
constinit FurnitureValueSource FurnitureSource;
// Collision queries use this separate source because its points come without particles, so testing
// for a hit spawns nothing.
constinit FurnitureQuerySource FurnitureQuery;

namespace {

uint32_t Random() { return static_cast<uint32_t>(FixMath_Random()); }
// Entries and cells are edited in place, hence the cast. Callers test the result for null before
// touching cells.
uint8_t* WritableMap() { return const_cast<uint8_t*>(Landscape_CurrentMap()); }

// Orientation k: the identity turned about the vertical axis by k x 4096;
// built on first use and again when the map-cell services open.
void BuildOrientations(Matrix (&m)[16]) {
  for (int k = 0; k < 16; ++k) {
    m[k] = IdentityMatrix;
    if (k) m[k].RotateY(k * 4096);
    // Zeroed on all sixteen, the unturned one included, so nothing left there by the copy or the
    // rotation carries over.
    m[k].count = 0;
  }
}
Matrix (&Orientations())[16] {
  static Matrix m[16];
  // The static initialiser runs the builder once. A later rebuild writes into the same array, so
  // references handed out earlier stay valid.
  static const bool built = (BuildOrientations(m), true);
  (void)built;
  return m;
}

// The damage profiles: ten (threshold, factor / 256) pairs by damage kind.
struct Profile {
  // Ten kinds of four bytes each: threshold, then factor, both low byte first.
  uint8_t bytes[40];
};
// Writes the bytes explicitly, so the layout does not depend on the machine's byte order. The pair
// {1000, 256} becomes 232, 3, 0, 1.
constexpr Profile MakeProfile(const uint16_t (&pairs)[10][2]) {
  Profile p{};
  for (int k = 0; k < 10; ++k) {
    p.bytes[4 * k] = static_cast<uint8_t>(pairs[k][0]);
    p.bytes[4 * k + 1] = static_cast<uint8_t>(pairs[k][0] >> 8);
    p.bytes[4 * k + 2] = static_cast<uint8_t>(pairs[k][1]);
    p.bytes[4 * k + 3] = static_cast<uint8_t>(pairs[k][1] >> 8);
  }
  return p;
}
// In these tables a factor is either 256, which is one whole, or 0, so a damage kind counts
// unscaled or not at all.
constexpr uint16_t kProfile1[10][2] = {{0, 0}, {0, 0},     {0, 256},   {0, 256},   {1000, 256},
                                       {0, 0}, {300, 256}, {300, 256}, {300, 256}, {1000, 256}};
constexpr uint16_t kProfile2[10][2] = {{0, 0},   {0, 256}, {0, 256}, {0, 256}, {0, 256},
                                       {0, 256}, {0, 256}, {0, 256}, {0, 256}, {0, 256}};
constexpr uint16_t kProfile3[10][2] = {{0, 0},    {0, 0}, {40, 256}, {40, 256}, {40, 256},
                                       {40, 256}, {0, 0}, {40, 256}, {40, 256}, {40, 256}};
constexpr uint16_t kProfile4[10][2] = {{0, 0},      {0, 0},   {0, 256}, {4000, 256}, {0, 256},
                                       {4000, 256}, {0, 256}, {0, 256}, {0, 256},    {0, 256}};
constexpr uint16_t kProfile5[10][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {2500, 256},
                                       {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2500, 256}};
// All factors are zero. Pieces with this profile can still react through
// Landscape_TriggerFurniture, which does not consult profiles.
constexpr uint16_t kImmune[10][2] = {};
constexpr Profile Profile1 = MakeProfile(kProfile1), Profile2 = MakeProfile(kProfile2),
                  Profile3 = MakeProfile(kProfile3), Profile4 = MakeProfile(kProfile4),
                  Profile5 = MakeProfile(kProfile5), Immune = MakeProfile(kImmune);

// The cell's furniture bit is tested before the column search. Removal zeroes the entry but leaves
// that bit set, so a zero kind must also count as no piece. On false, out may be partly untouched
// and must not be read.
bool PieceAtVertex(uint8_t* map, int16_t x, int16_t z, FurniturePiece& out) {
  if (!map) return false;
  if (!(LandscapeMap_Cell(map, x, z) & kMapCellFurniture)) return false;
  const uint32_t i = Landscape_CellIndex(x), j = Landscape_CellIndex(z);
  uint8_t* entry = Landscape_FindFurniture(map, i, j);
  if (!entry || entry[3] == 0) return false;
  out.entry = entry;
  // A kind that cannot be read still yields a piece, but with no shape and a reaction beyond the
  // table, so it neither draws nor reacts.
  if (!Furniture_GetKind(entry[3], out.kind)) out.kind = {-1, 0xFF};
  // The height bits are a signed byte. Multiplying instead of shifting keeps negative heights well
  // defined.
  const auto h = static_cast<int8_t>(LandscapeMap_Vertex(map, i, j) & kMapCellHeight);
  // The anchor is the cell's corner, wrapped to 16 bits: index 5 gives 640, index 511 gives 65408,
  // which is stored as -128.
  out.anchor = {static_cast<int16_t>(i << 7), static_cast<int16_t>(int32_t(h) * (1 << LandscapeHeightShift)),
                static_cast<int16_t>(j << 7)};
  return true;
}

// Null means the piece has no model. Drawing and collision skip such a piece, while a blast erases
// it.
const uint8_t* ShapeOf(const FurnitureKind& kind) {
  if (kind.shape < 0) return nullptr;
  return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, static_cast<uint32_t>(kind.shape)));
}

void ClearShade(uint8_t* map, int16_t x, int16_t z) {
  LandscapeMap_SetCell(map, x, z, static_cast<uint16_t>(LandscapeMap_Cell(map, x, z) & ~kMapCellShade));
}

// The piece becomes a wreck of kind w: a random orientation, a scorch walk
// from its cell to the left or right while a random byte is above 230, and
// a random damage level.
void MakeWreck(FurniturePiece& piece, uint8_t w) {
  uint8_t* e = piece.entry;
  e[3] = w;
  e[2] = static_cast<uint8_t>(e[2] | (Random() & 15) << 4);
  if (uint8_t* map = WritableMap()) {
    int16_t x = piece.anchor.x;
    ClearShade(map, x, piece.anchor.z);
    // Of the 256 byte values only 231 to 255 continue, so each further step has about a one in ten
    // chance. The direction is drawn anew each time, so the walk may turn back on itself.
    while ((Random() & 0xFF) > 230) {
      x = Wrap16(int32_t(x) + ((Random() & 1) ? LandscapeCellSize : -LandscapeCellSize));
      ClearShade(map, x, piece.anchor.z);
    }
  }
  // Any level above zero makes Furniture_DrawPiece emit particles, so three of the four values
  // give a wreck that does.
  e[2] = static_cast<uint8_t>((e[2] & ~kFurnitureDamageBits) | (Random() & 3));
}

// Step functions return true to let the sequence go on. A failed sound is only released, so it
// never holds up the steps after it.
bool StepSound(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t argument) {
  if (Landscape_Hooks.playSound)
    Status_Release(Landscape_Hooks.playSound(static_cast<int32_t>(argument), at, 0x10000, 0x10000));
  return true;
}

bool StepEffect(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t argument) {
  if (Landscape_Hooks.spawnEffect) Landscape_Hooks.spawnEffect(argument, at);
  return true;
}

// The argument is the address of a BlastRecord packed by BlastArgument, so the record must outlive
// every action that may still play the step.
bool StepExplode(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t argument) {
  if (Landscape_Hooks.explode) Landscape_Hooks.explode(*reinterpret_cast<const BlastRecord*>(argument), at);
  return true;
}

bool StepFlash(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t argument) {
  if (Landscape_Hooks.flash) Landscape_Hooks.flash(at, argument);
  return true;
}

bool StepGlow(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t argument) {
  if (Landscape_Hooks.spawnGlow) Landscape_Hooks.spawnGlow(static_cast<int32_t>(argument), at);
  return true;
}

// The countdown keeps the action listed for seven seconds after its last step, as RunAction frees
// it only at zero. Furniture_DrawPiece takes the strength of the glow from it.
bool StepSetBurning(FurnitureAction& action, FurniturePiece* piece, const ShortVector&, intptr_t) {
  if (piece) piece->entry[2] |= kFurnitureBurning;
  action.burnCountdown = 7000000;
  return true;
}

// Only the state and kind are cleared. The entry keeps its place and x index in the column list,
// so the binary search over that list stays valid.
bool StepRemove(FurnitureAction&, FurniturePiece* piece, const ShortVector&, intptr_t) {
  if (piece) piece->entry[2] = piece->entry[3] = 0;
  return true;
}

bool StepWreck(FurnitureAction&, FurniturePiece* piece, const ShortVector&, intptr_t) {
  if (piece) MakeWreck(*piece, 253);
  return true;
}

bool StepWreckScorched(FurnitureAction&, FurniturePiece* piece, const ShortVector&, intptr_t) {
  if (!piece) return true;
  if (uint8_t* map = WritableMap()) ClearShade(map, piece->anchor.x, piece->anchor.z);
  MakeWreck(*piece, 255);
  return true;
}

// Covers 7 x 7 cells at 128 units, from -384 to 384. Reaction 14 is the one that plays
// FurnitureChain, so each neighbour passes the trigger on in turn. The piece's own cell is visited
// too, but its action is still listed and a second is refused.
bool StepTriggerNeighbours(FurnitureAction&, FurniturePiece*, const ShortVector& at, intptr_t) {
  Landscape_BeginEdit();
  for (int32_t dx = -384; dx <= 384; dx += 128)
    for (int32_t dz = -384; dz <= 384; dz += 128) {
      const int16_t x = Wrap16(int32_t(at.x) + dx), z = Wrap16(int32_t(at.z) + dz);
      FurniturePiece p;
      if (PieceAtVertex(WritableMap(), x, z, p) && p.kind.reaction == 14) Landscape_TriggerFurniture(x, z);
    }
  Landscape_EndEdit();
  return true;
}

// Needs the kind of a piece that StepRemove has just zeroed, so it relies on the copy RunAction
// looked up earlier in the same pass.
bool StepDropItem(FurnitureAction&, FurniturePiece* piece, const ShortVector& at, intptr_t) {
  if (!piece) return true;
  // A nonzero held names the item the player must have for item to drop; failing that, other drops
  // instead.
  struct Drop {
    uint16_t item, amount, held, other;
  };
  static constexpr Drop kDrops[10] = {{14, 1, 0, 0},  {15, 1, 0, 0},      {16, 1, 0, 0}, {169, 4, 169, 37},
                                      {170, 4, 0, 0}, {173, 4, 173, 168}, {28, 4, 0, 0}, {29, 4, 0, 0},
                                      {171, 4, 0, 0}, {4, 1000, 0, 0}};
  // Reactions 32 to 41 map to rows 0 to 9. Reaction 35 gives row 3: item 169 if the player holds
  // 169 and the random bit is set, otherwise item 37.
  const int index = int(piece->kind.reaction) - 32;
  if (index < 0 || index >= 10) return true;
  const Drop& d = kDrops[index];
  uint32_t item = d.item;
  // The random bit is drawn only for a player holding the item.
  const auto holds = [](uint32_t id) { return Landscape_Hooks.playerHasItem && Landscape_Hooks.playerHasItem(id); };
  if (d.held && !(holds(d.held) && (Random() & 0x100))) item = d.other;
  if (Landscape_Hooks.spawnPickup) Landscape_Hooks.spawnPickup(item, d.amount, at);
  return true;
}

// Ends the action early. The steps behind it are reached only when the sequence is started again
// on a piece with a higher damage level.
bool StepStop(FurnitureAction&, FurniturePiece*, const ShortVector&, intptr_t) { return false; }

// Undoes the placement new of FurnitureAction_Start. Unlinking comes first because the link lives
// inside the block being freed.
void FreeAction(FurnitureAction* a) {
  a->link.Unlink();
  a->~FurnitureAction();
  Status_Release(Memory_Free(a));
}

// Whether the piece of the action's key is there.
bool PieceOfKey(uint32_t key, FurniturePiece& out) {
  // Reverses Furniture_Key: x in the low 16 bits, z in the high 16.
  return PieceAtVertex(WritableMap(), static_cast<int16_t>(key & 0xFFFF), static_cast<int16_t>(key >> 16), out);
}

// Plays the action's due steps; false when it was freed.
bool RunAction(FurnitureAction& a) {
  // The piece is looked up once a pass: the steps after a removal (the drop
  // of a removed crate) still know its kind.
  FurniturePiece piece;
  bool there = false, looked = false;
  // Delays count from the step before, and time left over is carried on, so one long tick can play
  // several steps. A single tick of 600000 on FurnitureBreak plays its first four steps and leaves
  // 100000 towards the fifth.
  while (a.step && a.timer >= int64_t(a.step->delay)) {
    if (!looked) there = PieceOfKey(a.key, piece), looked = true;
    // Catches a piece removed by something else between passes. After the action's own removal the
    // cached lookup still says it is there, so a step that must follow a removal needs a delay of
    // 0 to play in the same pass.
    if (!there && a.stopWhenGone) {
      FreeAction(&a);
      return false;
    }
    const auto kx = static_cast<int16_t>(a.key & 0xFFFF), kz = static_cast<int16_t>(a.key >> 16);
    // Read again for every step, so sounds and effects follow ground that has changed height since
    // the action began.
    int32_t height = 0;
    if (const uint8_t* map = Landscape_CurrentMap())
      height =
          int32_t(static_cast<int8_t>(LandscapeMap_Cell(map, kx, kz) & kMapCellHeight)) * (1 << LandscapeHeightShift);
    const ShortVector at{kx, Wrap16(height), kz};
    a.timer -= static_cast<int32_t>(a.step->delay);
    // This lets FurnitureBurn resume. At damage 1 the first stage is passed over and the search
    // lands on the stage with argument 2, which plays in this same turn. At damage 3 no stage is
    // higher, so the search stops at the end marker.
    if (a.step->op == FurnitureStep_SetDamage) {
      // The sequence skips to the first damage stage above the piece's.
      const intptr_t damage = there ? piece.entry[2] & kFurnitureDamageBits : 0;
      while (a.step->op && !(a.step->op == FurnitureStep_SetDamage && a.step->argument > damage)) ++a.step;
    }
    if (!a.step->op) {
      a.step = nullptr;
      break;
    }
    const FurnitureStep* step = a.step;
    const bool goOn = step->op(a, there ? &piece : nullptr, at, step->argument);
    a.step = goOn ? step + 1 : nullptr;
    // The end marker is recognised here already, so a finished action has a null step and the test
    // below can free it in this pass.
    if (a.step && !a.step->op) a.step = nullptr;
  }
  // A burning piece keeps its action after the last step until the countdown has run out.
  if (!a.step && a.burnCountdown == 0) {
    FreeAction(&a);
    return false;
  }
  return true;
}

}  // namespace

// Ends the sequence at once if the piece is already missing; otherwise the flag makes RunAction
// repeat the check before later steps. An argument of 0 switches the check off.
bool FurnitureStep_StopWhenGone(FurnitureAction& action, FurniturePiece* piece, const ShortVector&, intptr_t argument) {
  action.stopWhenGone = static_cast<uint32_t>(argument);
  return !(argument && !piece);
}

// RunAction finds damage stages by comparing step pointers with this function, so a stage set
// through any other function would not be recognised.
bool FurnitureStep_SetDamage(FurnitureAction&, FurniturePiece* piece, const ShortVector&, intptr_t argument) {
  if (piece) piece->entry[2] = static_cast<uint8_t>((piece->entry[2] & ~kFurnitureDamageBits) | (argument & 3));
  return true;
}

constinit const BlastRecord FurnitureBlastA = {{2000, 9, 0}, 50, 1024, 500};
constinit const BlastRecord FurnitureBlastB = {{3000, 9, 0}, 50, 1024, 500};

namespace {
// Step arguments are plain integers, so the record's address travels as one until StepExplode
// casts it back.
intptr_t BlastArgument(const BlastRecord& b) { return reinterpret_cast<intptr_t>(&b); }
}  // namespace

// Each row is delay, function, argument, with delays in microseconds, and the null function ends
// the list. Here the first two rows play at once, the effect comes after half a second and the
// wreck after a full one.
const FurnitureStep FurnitureBreak[] = {
    {0, FurnitureStep_StopWhenGone, 1}, {0, StepSound, 11}, {500000, StepEffect, 2}, {0, StepSound, 12},
    {500000, StepWreckScorched, 0},     {0, nullptr, 0}};
// Has no StopWhenGone, so its effect and sound play on even if the piece disappears, and
// StepRemove then does nothing.
const FurnitureStep FurnitureRemove[] = {
    {0, StepEffect, 0}, {0, StepSound, 12}, {500000, StepRemove, 0}, {0, nullptr, 0}};
// Three damage stages in one list, one for each time the sequence starts. The first two end in
// StepStop, which frees the action so that another hit can start it again at the next stage. The
// third waits five seconds, then burns for seven.
const FurnitureStep FurnitureBurn[] = {{0, FurnitureStep_StopWhenGone, 1},
                                       {0, FurnitureStep_SetDamage, 1},
                                       {0, StepSound, 6},
                                       {0, StepStop, 0},
                                       {500000, FurnitureStep_SetDamage, 2},
                                       {0, StepEffect, 0},
                                       {100000, StepSound, 11},
                                       {0, StepExplode, BlastArgument(FurnitureBlastB)},
                                       {0, StepGlow, 1},
                                       {0, StepStop, 0},
                                       {500000, FurnitureStep_SetDamage, 3},
                                       {0, StepFlash, 5120},
                                       {5000000, StepSetBurning, 0},
                                       {0, nullptr, 0}};
// The action stays listed for the second between blast and wreck, so hits on this cell in that
// time start nothing new.
const FurnitureStep FurnitureExplode[] = {{0, FurnitureStep_StopWhenGone, 1},
                                          {0, StepSound, 6},
                                          {0, StepExplode, BlastArgument(FurnitureBlastA)},
                                          {0, StepEffect, 1},
                                          {1000000, StepWreck, 0},
                                          {0, nullptr, 0}};
const FurnitureStep FurnitureWreck[] = {{0, FurnitureStep_StopWhenGone, 1},
                                        {0, StepSound, 11},
                                        {0, StepEffect, 0},
                                        {1000000, StepWreckScorched, 0},
                                        {0, nullptr, 0}};
// Neighbours are triggered before the piece is removed, and each waits 250000 of its own before
// passing the trigger on, so the chain spreads in waves.
const FurnitureStep FurnitureChain[] = {{0, FurnitureStep_StopWhenGone, 1}, {0, StepSound, 11}, {250000, StepEffect, 0},
                                        {0, StepTriggerNeighbours, 0},      {0, StepRemove, 0}, {0, nullptr, 0}};
// The drop follows the removal with no delay, because on a later pass StopWhenGone would free the
// action before anything dropped.
const FurnitureStep FurnitureDrop[] = {{0, FurnitureStep_StopWhenGone, 1},
                                       {0, StepSound, 11},
                                       {0, StepEffect, 0},
                                       {0, StepRemove, 0},
                                       {0, StepDropItem, 0},
                                       {0, nullptr, 0}};

// Indexed by the reaction byte of a kind, so the order is fixed by data. Row 14 must stay the
// chain that StepTriggerNeighbours looks for, and rows 32 to 41 must stay in step with the drop
// table. The number in each row is the damage from which a reaction is certain.
const FurnitureKindInfo FurnitureKindInfos[kFurnitureReactions] = {
    {Profile3.bytes, 1000, FurnitureBreak, 5},     {Profile3.bytes, 300, FurnitureBreak, 6},
    {Immune.bytes, 1000, FurnitureRemove, 12},     {Profile1.bytes, 4000, FurnitureExplode, 13},
    {Profile1.bytes, 4000, FurnitureExplode, 118}, {Immune.bytes, 2000, FurnitureRemove, 18},
    {Profile5.bytes, 1000, FurnitureWreck, 116},   {Profile4.bytes, 500, FurnitureBurn, 114},
    {Profile3.bytes, 100000, FurnitureBreak, 5},   {Profile3.bytes, 2000, FurnitureExplode, 118},
    {Profile1.bytes, 1000, FurnitureExplode, 10},  {Immune.bytes, 1000000, FurnitureExplode, 0},
    {Immune.bytes, 1000, FurnitureWreck, 0},       {Immune.bytes, 1000, FurnitureWreck, 115},
    {Profile5.bytes, 1000, FurnitureChain, 117},   {Immune.bytes, 1000000, FurnitureExplode, 0},
    {Immune.bytes, 1000, FurnitureRemove, 120},    {Immune.bytes, 1000, FurnitureRemove, 121},
    {Immune.bytes, 1000, FurnitureRemove, 122},    {Immune.bytes, 1000, FurnitureRemove, 123},
    {Immune.bytes, 1000, FurnitureRemove, 124},    {Immune.bytes, 1000, FurnitureRemove, 125},
    {Immune.bytes, 1000, FurnitureRemove, 126},    {Immune.bytes, 1000, FurnitureRemove, 127},
    {Immune.bytes, 1000, FurnitureRemove, 0},      {Immune.bytes, 1000, FurnitureRemove, 0},
    {Immune.bytes, 1000, FurnitureRemove, 0},      {Immune.bytes, 1000, FurnitureRemove, 0},
    {Immune.bytes, 1000, FurnitureRemove, 0},      {Immune.bytes, 1000, FurnitureRemove, 0},
    {Immune.bytes, 1000, FurnitureRemove, 0},      {Immune.bytes, 1000, FurnitureRemove, 0},
    {Profile2.bytes, 500, FurnitureDrop, 0},       {Profile2.bytes, 500, FurnitureDrop, 0},
    {Profile2.bytes, 500, FurnitureDrop, 0},       {Profile2.bytes, 500, FurnitureDrop, 0},
    {Profile2.bytes, 500, FurnitureDrop, 0},       {Profile2.bytes, 500, FurnitureDrop, 0},
    {Profile2.bytes, 500, FurnitureDrop, 0},       {Profile2.bytes, 500, FurnitureDrop, 0},
    {Profile2.bytes, 500, FurnitureDrop, 0},       {Profile2.bytes, 500, FurnitureDrop, 0},
};

const FurnitureKindInfo* Furniture_Reaction(uint8_t index) {
  // The index is a file byte: beyond the table a kind is inert.
  return index < kFurnitureReactions ? &FurnitureKindInfos[index] : nullptr;
}

// The record is 256 kinds of four bytes, so any byte value fits: kind 255 reads its shape at 1020
// and its reaction at 1022. Without the resource the result is false and out is left alone.
bool Furniture_GetKind(uint8_t kind, FurnitureKind& out) {
  const void* record = Resource_Entry(ResourceTable::Furniture, 0);
  if (!record) return false;
  const ByteReader kinds(record, 1024, kDataCorrupt, "Furniture");
  out.shape = static_cast<int16_t>(kinds.U16At(4u * kind));
  out.reaction = kinds.At(4u * kind + 2, 1).U8();
  return true;
}

bool Furniture_PieceAt(int16_t x, int16_t z, FurniturePiece& out) { return PieceAtVertex(WritableMap(), x, z, out); }

// Binary search in the column of the z index, whose four-byte entries must be sorted by x index,
// held low byte first in bytes 0 and 1. With indices 3, 8, 20, 41 a search for 8 tries 20, then 8.
// An empty list ends at once with null.
uint8_t* Landscape_FindFurniture(const void* map, uint32_t xIndex, uint32_t zIndex) {
  if (!map) return nullptr;
  uint32_t entries = 0;
  const uint8_t* list = LandscapeMap_ColumnList(map, static_cast<int>(zIndex & 511), &entries);
  if (!list) return nullptr;
  const uint32_t key = xIndex & 511;
  uint32_t lo = 0, hi = entries;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint8_t* e = list + 4 * mid;
    const uint32_t k = e[0] | e[1] << 8;
    if (k == key) return const_cast<uint8_t*>(e);
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// Dropping the bits within a cell gives all points of one cell the same key. With a cell mask of
// 127, x = 300 and z = 130 become 256 and 128, so the key is 0x00800100.
uint32_t Furniture_Key(int16_t x, int16_t z) {
  const auto m = static_cast<uint32_t>(~LandscapeCellMask) & 0xFFFF;
  return (static_cast<uint16_t>(z) & m) << 16 | (static_cast<uint16_t>(x) & m);
}

FurnitureAction* FurnitureAction_Find(uint32_t key) {
  for (ObjectListNode* n = FurnitureActions.First(); n; n = ObjectList_Next(n)) {
    if (!n->owner) continue;
    auto* a = static_cast<FurnitureAction*>(n->owner);
    if (a->key == key) return a;
  }
  return nullptr;
}

// Returns 1 when the damage took effect, even if an action was already running there and no new
// one began.
int32_t Landscape_HitFurniture(int16_t x, int16_t z, const DamageRecord& damage) {
  if (NetSessionActive) return 0;
  FurniturePiece piece;
  if (!Furniture_PieceAt(x, z, piece) || piece.entry[3] >= kFurnitureFirstInert) return 0;
  const FurnitureKindInfo* info = Furniture_Reaction(piece.kind.reaction);
  if (!info) return 0;
  const int32_t v = Damage_ApplyProfile(damage, info->profile, 0);
  if (v < 1) return 0;
  // Below the threshold the chance is proportional. Damage 250 against 1000 gives p = 16383, about
  // a quarter of 65535. The product is 64-bit because thresholds reach 1000000 and the damage
  // times 65535 would overflow 32 bits.
  if (uint32_t(v) < info->threshold) {
    const auto p = static_cast<uint32_t>((uint64_t(v) * 65535) / info->threshold);
    if (Random() > p) return 0;
  }
  if (info->sequence) FurnitureAction_Start(x, z, info->sequence);
  return 1;
}

// Skips profile, threshold and chance, so even a piece immune to all damage kinds starts its
// sequence.
void Landscape_TriggerFurniture(int16_t x, int16_t z) {
  if (NetSessionActive) return;
  FurniturePiece piece;
  if (!Furniture_PieceAt(x, z, piece)) return;
  const FurnitureKindInfo* info = Furniture_Reaction(piece.kind.reaction);
  if (info && info->sequence) FurnitureAction_Start(x, z, info->sequence);
}

int32_t Vec3s_Length(const ShortVector& v) {
  // The largest sum, 3 x 32768², still fits in 32 unsigned bits but not in a signed value. In that
  // case the root of a quarter is doubled: 30000 on each axis gives 2700000000, a quarter of which
  // has a root near 25980, so the length is about 51960.
  const uint32_t sum = uint32_t(int32_t(v.x) * v.x) + uint32_t(int32_t(v.y) * v.y) + uint32_t(int32_t(v.z) * v.z);
  if (sum & 0x80000000u) return 2 * FixMath_Sqrt(static_cast<int32_t>(sum / 4));
  return FixMath_Sqrt(static_cast<int32_t>(sum));
}

int32_t Landscape_BlastFurniture(const BlastRecord& blast, const ShortVector& centre) {
  // In a session nothing reacts, and shapeless pieces stay as they are too.
  if (NetSessionActive) return 0;
  uint8_t* map = WritableMap();
  if (!map) return 0;
  const int32_t r = blast.outerRadius, size = LandscapeCellSize;
  // The cell size in map vertices, so the far corners below belong to the same cell: 256 units
  // make a step of 2.
  const uint32_t step = static_cast<uint32_t>(size) >> 7;
  int32_t count = 0;
  // Visits the square around the centre one cell at a time. Radius 1024 with 128-unit cells gives
  // 17 x 17 lookups. Hits only queue actions here, so no sequence step changes the map during the
  // scan.
  for (int32_t dx = -r; dx <= r; dx += size)
    for (int32_t dz = -r; dz <= r; dz += size) {
      const int16_t x = Wrap16(int32_t(centre.x) + dx), z = Wrap16(int32_t(centre.z) + dz);
      FurniturePiece piece;
      if (!PieceAtVertex(map, x, z, piece)) continue;
      const uint8_t* shape = ShapeOf(piece.kind);
      if (!shape) {
        piece.entry[2] = piece.entry[3] = 0;
        continue;
      }
      const uint32_t i = Landscape_CellIndex(x), j = Landscape_CellIndex(z);
      const auto h = [&](uint32_t a, uint32_t b) {
        return int32_t(static_cast<int8_t>(LandscapeMap_Vertex(map, a & 511, b & 511) & kMapCellHeight)) *
               (1 << LandscapeHeightShift);
      };
      // Averages the four corners of the cell, with indices wrapping at the map's edge.
      const int32_t ground = (h(i, j) + h(i + step, j) + h(i, j + step) + h(i + step, j + step)) / 4;
      const int32_t hitRadius = Model_ReadHeader(shape).collisionRadius;
      // Picks the height on the piece nearest to the blast. With ground 100 and hit radius 200, a
      // centre at 250 is level with the piece and adds no vertical distance, while one at 500 is
      // measured from 300.
      const int32_t aim = centre.y <= ground ? ground : std::min(ground + hitRadius, int32_t(centre.y));
      const ShortVector d{Wrap16(int32_t(centre.x) - piece.anchor.x), Wrap16(int32_t(centre.y) - aim),
                          Wrap16(int32_t(centre.z) - piece.anchor.z)};
      DamageRecord damage{};
      if (!Blast_DamageAtDistance(blast, d, Vec3s_Length(d), &damage, nullptr)) continue;
      count += Landscape_HitFurniture(piece.anchor.x, piece.anchor.z, damage);
    }
  return count;
}

// Only queues the sequence; its first steps play in FurnitureAction_UpdateAll. Returns 0 if the
// cell already has an action or memory runs out.
int32_t FurnitureAction_Start(int16_t x, int16_t z, const FurnitureStep* sequence) {
  const uint32_t key = Furniture_Key(x, z);
  if (FurnitureAction_Find(key)) return 0;
  void* block = nullptr;
  if (Status s = Memory_Alloc(&block, sizeof(FurnitureAction))) {
    Status_Release(s);
    return 0;
  }
  auto* a = new (block) FurnitureAction{};
  a->x = x;
  a->height = Landscape_GetHeight(Landscape_CurrentMap(), x, z);
  a->z = static_cast<uint16_t>(z);
  a->key = key;
  a->step = sequence;
  // Must be set before the action is appended, since the list walkers get from node to action
  // through it and FurnitureAction_Find skips nodes without an owner.
  a->link.owner = a;
  FurnitureActions.Append(&a->link);
  return 1;
}

void FurnitureAction_UpdateAll(int32_t dt) {
  // Actions started during the pass (a blast reaching a neighbour) run in
  // it, and actions freed meanwhile unlink.
  ObjectList_WalkSafely(FurnitureActions, [dt](void* owner) {
    auto& a = *static_cast<FurnitureAction*>(owner);
    a.timer = static_cast<int32_t>(uint32_t(a.timer) + uint32_t(dt));
    // Stops exactly at zero, the value RunAction tests for. It is lowered before the steps run, so
    // a burn that starts in this pass keeps its full time.
    a.burnCountdown = std::max<int32_t>(0, a.burnCountdown - dt);
    // May free the action, so the reference must not be used afterwards.
    RunAction(a);
  });
}

void FurnitureAction_StopAll() {
  for (ObjectListNode* n = FurnitureActions.head.next; n->next;) {
    // Fetched before the free, which destroys the node. The loop ends at the tail node, whose next
    // is null. Burning flags left on pieces are cleared when they are next drawn.
    ObjectListNode* next = n->next;
    if (n->owner) FreeAction(static_cast<FurnitureAction*>(n->owner));
    n = next;
  }
}

namespace {

// Removes the piece of the reaction at (x, z); whether there was one.
bool TakePiece(uint8_t* map, int16_t x, int16_t z, uint8_t reaction) {
  FurniturePiece p;
  if (!PieceAtVertex(map, x, z, p) || p.kind.reaction != reaction) return false;
  p.entry[2] = p.entry[3] = 0;
  return true;
}

}  // namespace

// Around each centre the search tries squares of 1, 3, 5, 7 and 9 cells a side, and stops at the
// first size that holds a match. Pieces therefore count as connected across gaps of up to 512
// units per axis. Returns the number removed.
int32_t Landscape_ClearConnectedFine(const ShortVector& position, uint8_t reaction) {
  uint8_t* map = WritableMap();
  if (!map) return 0;
  // One scan state per nested clearing, so a large group needs no deep
  // recursion; the order of removals is the nested one.
  struct Scan {
    int16_t x, z;       // centre
    int32_t h, ox, oz;  // the square and the next offset in it
    bool found;
    int16_t nextX, nextZ;
  };
  const auto fresh = [](int16_t x, int16_t z) { return Scan{x, z, 0, 0, 0, false, 0, 0}; };
  std::vector<Scan> stack{fresh(position.x, position.z)};
  int32_t count = 0;
  while (!stack.empty()) {
    Scan& s = stack.back();
    if (s.ox > s.h) {
      // The square is done.
      if (s.found) {
        // The first piece found becomes the next centre in the same scan state; further finds in
        // the square get states of their own.
        s = fresh(s.nextX, s.nextZ);
      } else if (s.h < 512) {
        s.h += 128;
        s.ox = s.oz = -s.h;
      } else {
        stack.pop_back();
      }
      continue;
    }
    const int16_t x = Wrap16(int32_t(s.x) + s.ox), z = Wrap16(int32_t(s.z) + s.oz);
    // Advanced before anything is pushed: the push may move the vector's storage, after which s is
    // no longer valid.
    if ((s.oz += 128) > s.h) s.oz = -s.h, s.ox += 128;
    // Removing the piece also marks it as visited, so no piece is found twice and the search must
    // end.
    if (!TakePiece(map, x, z, reaction)) continue;
    ++count;
    if (!s.found) {
      s.found = true;
      s.nextX = x, s.nextZ = z;
    } else {
      stack.push_back(fresh(x, z));
    }
  }
  return count;
}

int32_t Landscape_ClearConnected(const ShortVector& position, uint8_t reaction) {
  Landscape_BeginEdit();
  const int32_t count = Landscape_ClearConnectedFine(position, reaction);
  Landscape_EndEdit();
  return count;
}

// Returns 0 both when there is no piece and when the reaction has no item.
uint16_t Landscape_GetFurnitureItem(int16_t x, int16_t z) {
  FurniturePiece piece;
  if (!Furniture_PieceAt(x, z, piece)) return 0;
  const FurnitureKindInfo* info = Furniture_Reaction(piece.kind.reaction);
  return info ? info->item : 0;
}

// The high four bits give 0 to 15, so the index cannot leave the table: state 0x52 selects
// orientation 5, a turn of 20480.
const Matrix& Landscape_GetFurnitureTransform(uint8_t state) { return Orientations()[state >> 4]; }

void Landscape_GetCell(const void* map, uint16_t& out, int16_t x, int16_t z) {
  out = map ? LandscapeMap_Cell(map, x, z) : 0;
}

namespace {

// The piece of the vertex under (x, z) against the query at the position.
bool CollideVertex(FurnitureHit& out, int16_t x, int16_t z, const ShortVector& position, int32_t radius,
                   uint32_t mode) {
  FurniturePiece piece;
  if (!Furniture_PieceAt(x, z, piece)) return false;
  const uint8_t* shape = ShapeOf(piece.kind);
  if (!shape) return false;
  const int32_t hitRadius = Model_ReadHeader(shape).collisionRadius;
  if (hitRadius == 0) return false;
  // Differences wrap to 16 bits, so pieces across the map's seam are measured the short way. The
  // squares are summed in 64 bits because three of them can pass the signed 32-bit range.
  const int64_t dx = Wrap16(int32_t(position.x) - piece.anchor.x), dy = Wrap16(int32_t(position.y) - piece.anchor.y),
                dz = Wrap16(int32_t(position.z) - piece.anchor.z);
  const int64_t reach = int64_t(hitRadius) + radius;
  // A cheap sphere test that spares distant pieces the full model query.
  if (dx * dx + dy * dy + dz * dz > reach * reach) return false;
  ModelContext context{};
  context.object.position = {piece.anchor.x, piece.anchor.y, piece.anchor.z};
  context.object.matrix = Landscape_GetFurnitureTransform(piece.entry[2]);
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = &FurnitureQuery;
  CollisionQuery query{};
  query.context = &context;
  query.model = shape;
  query.position = {static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dz)};
  // Point mode queries with radius 0, although the caller's radius still widened the sphere test
  // above. out is written only on a hit.
  query.strategy = mode == kFurnitureQuerySphere ? &ModelCollide_SphereStrategy : &ModelCollide_PointStrategy;
  query.radius = mode == kFurnitureQuerySphere ? radius : 0;
  CollisionResult result{0, {0, 1, 0}, -1};
  ModelCollide_Query(result, query);
  if (result.hit != 1) return false;
  out = {result, piece.entry[3], piece.anchor, hitRadius, shape};
  return true;
}

}  // namespace

bool Landscape_CollideFurnitureCell(FurnitureHit& out, const ShortVector& position, int32_t radius, uint32_t mode) {
  return CollideVertex(out, position.x, position.z, position, radius, mode);
}

// Returns the first hit in scan order, which need not be the nearest. The extra 512 units reach
// models anchored some cells away: radius 100 with 128-unit cells tries 10 offsets per axis.
bool Landscape_CollideFurnitureNear(FurnitureHit& out, const ShortVector& position, int32_t radius, uint32_t mode) {
  const int32_t reach = radius + 512;
  for (int32_t dx = -reach; dx <= reach; dx += LandscapeCellSize)
    for (int32_t dz = -reach; dz <= reach; dz += LandscapeCellSize) {
      if (CollideVertex(out, Wrap16(int32_t(position.x) + dx), Wrap16(int32_t(position.z) + dz), position, radius,
                        mode))
        return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// Drawing

int16_t FurnitureValueSource::GetValue(const ModelContext&, uint32_t channel) {
  if (channel == 0) return static_cast<int16_t>(GameClock.ticks);
  // Damage levels become quarter steps of the 16-bit range: 1 gives 16384, 2 wraps to -32768 and 3
  // to -16384.
  if (channel == 1) return static_cast<int16_t>(entry ? (entry[2] & kFurnitureDamageBits) * 16384 : 0);
  return 0;
}

namespace {
IntVector& ModelPoint(IntVector& out, const ModelContext& context, const uint16_t* operands) {
  const ShortVector p = ModelContext_Point(context, operands[0]);
  out = {p.x, p.y, p.z};
  return out;
}
}  // namespace

IntVector& FurnitureValueSource::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                          const uint16_t* operands) {
  // Only kind 7 yields a point, and asking for it may also spawn a particle; other kinds give the
  // origin.
  if (kind != 7) {
    out = {0, 0, 0};
    return out;
  }
  ModelPoint(out, context, operands);
  // Sets the odds of one in n. A SlowdownFactor of 16384 gives n = 32, and larger factors emit
  // more often. The test for n below 2 comes first, so the remainder is never taken by zero.
  const int32_t n = (49152 - SlowdownFactor) / 1024;
  if (n < 2 || Random() % uint32_t(n) == 0) {
    const uint16_t which = operands[1];
    const int32_t particle = which == 1 ? 6 : which == 2 ? 8 : which == 3 ? 11 : 5;
    const ShortVector velocity{0, static_cast<int16_t>(128 + Random() / 512), 0};
    if (Landscape_Hooks.spawnParticle)
      Landscape_Hooks.spawnParticle(particle, {Wrap16(out.x), Wrap16(out.y), Wrap16(out.z)}, velocity, 2048);
  }
  return out;
}

IntVector& FurnitureQuerySource::GetPoint(IntVector& out, const ModelContext& context, uint16_t,
                                          const uint16_t* operands) {
  return ModelPoint(out, context, operands);
}

namespace {

// Puts the view's fog back when the piece is drawn, also when the draw
// raises.
struct FogOverride {
  RenderView& view;
  bool active = false;
  uint32_t colour = 0;
  int32_t start = 0, end = 0;
  explicit FogOverride(RenderView& v) : view(v) {}
  // Call at most once per object: a second call would save the override as the value to restore.
  void Set(uint32_t c, int32_t s, int32_t e) {
    colour = view.fogColour, start = view.fogStart, end = view.fogEnd;
    active = true;
    view.fogColour = c, view.fogStart = s, view.fogEnd = e;
    View_SetFogRange(s, e);
  }
  ~FogOverride() {
    if (!active) return;
    view.fogColour = colour, view.fogStart = start, view.fogEnd = end;
    View_SetFogRange(start, end);
  }
};

}  // namespace

void Furniture_DrawPiece(RenderView& view, uint8_t* entry, int16_t x, int16_t z) {
  if (!entry || entry[3] == 0) return;
  FurnitureKind kind;
  if (!Furniture_GetKind(entry[3], kind)) return;
  const uint8_t* shape = ShapeOf(kind);
  if (!shape) return;
  const Matrix& orientation = Landscape_GetFurnitureTransform(entry[2]);
  // Filled before the draw, because the model asks this source for its values and points while it
  // is drawn.
  FurnitureSource.entry = entry;
  for (int r = 0; r < 3; ++r) FurnitureSource.rows[r] = orientation.row[r];
  int32_t height = 0;
  if (const uint8_t* map = Landscape_CurrentMap())
    height = int32_t(static_cast<int8_t>(LandscapeMap_Cell(map, x, z) & kMapCellHeight)) * (1 << LandscapeHeightShift);
  const ShortVector anchor{x, Wrap16(height), z};
  // Lives until the function returns, so the old fog comes back only after the model is drawn.
  FogOverride fog(view);
  if (entry[2] & kFurnitureBurning) {
    FurnitureAction* action = FurnitureAction_Find(Furniture_Key(x, z));
    // The flag can outlive its action, for example after FurnitureAction_StopAll, so drawing
    // clears it from the map entry.
    if (!action) {
      entry[2] &= ~kFurnitureBurning;
    } else if (action->burnCountdown > 0) {
      const IntVector& eye = view.camera.position;
      const FloatVector& f = view.camera.matrix.row[2];
      const float along = static_cast<float>(anchor.x - eye.x) * f.x + static_cast<float>(anchor.y - eye.y) * f.y +
                          static_cast<float>(anchor.z - eye.z) * f.z;
      const auto depth = static_cast<int32_t>(along);
      // The limit lies half a fog band beyond the fog's end: with start 1000 and end 3000 it is
      // 4000. Farther pieces keep the view's own fog.
      if (int64_t(depth) < (3 * int64_t(view.fogEnd) - view.fogStart) / 2) {
        uint32_t colour = view.fogColour;
        if (const auto* c = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Colour, 32)))
          colour = static_cast<uint32_t>(c[0] | (c[1] << 8));
        const int32_t s = static_cast<int32_t>(2u * static_cast<uint32_t>(Model_ReadHeader(shape).radius));
        // 32-bit products and arithmetic shifts, as the glow was tuned: the
        // fog band stays closed for the first two seconds.
        const int32_t a = (5000000 - action->burnCountdown) >> 2;
        // With 4500000 left, a is 125000. For s = 200 the product is 50000000 and k is 1525, so
        // the fog runs from depth - 1325 to depth + 200 and the piece lies well inside it.
        const auto product = static_cast<int32_t>(uint32_t(a) * uint32_t(s) * 2u);
        const auto k = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(product >> 15)));
        fog.Set(colour, static_cast<int32_t>(uint32_t(depth) + uint32_t(s) - uint32_t(int32_t(k))),
                static_cast<int32_t>(uint32_t(depth) + uint32_t(s)));
      }
    }
  }
  if (entry[2] & kFurnitureDamageBits) {
    // The same odds as in GetPoint but with half the divisor count: a SlowdownFactor of 16384
    // gives one in 16 per drawn piece.
    const int32_t n = (49152 - SlowdownFactor) / 2048;
    if (n < 2 || Random() % uint32_t(n) == 0) {
      const ShortVector velocity{0, static_cast<int16_t>(Random() & 63), 0};
      if (Landscape_Hooks.spawnParticle) Landscape_Hooks.spawnParticle(6, anchor, velocity, 0);
    }
  }
  ModelDrawItem item{};
  item.valueSource = &FurnitureSource;
  item.placement.position = {anchor.x, anchor.y, anchor.z};
  item.placement.matrix = orientation;
  item.shape = kind.shape;
  Model_DrawGraphic(view, item);
}

// ---------------------------------------------------------------------------
// The map-cell services

namespace {

// Listens to the terrain's changes; its link records live in its own list.
struct MapCellListener {
  ObjectList links;
};
constinit MapCellListener CellListener;

// Returns the shared draw source to its neutral state and drops actions left from before, whose
// keys would otherwise act on whatever stands in those cells now.
Status MapCells_Init() {
  for (int r = 0; r < 3; ++r) FurnitureSource.rows[r] = UnitAxes[r];
  FurnitureSource.entry = nullptr;
  BuildOrientations(Orientations());
  FurnitureAction_StopAll();
  LandscapeListeners_Add(LandscapeListeners, CellListener.links, &CellListener);
  return nullptr;
}

void MapCells_Shutdown() { LinkList_Clear(CellListener.links); }

}  // namespace

DEFINE_MODULE(MapCellsModule, {MapCells_Init, MapCells_Shutdown}, {PreloadModule_Open, PreloadModule_Close},
              {LandscapeModule_Open, LandscapeModule_Close}, {ModelRenderModule_Open, ModelRenderModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {InputBindingsModule_Open, InputBindingsModule_Close})
