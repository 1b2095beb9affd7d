// Worker creatures (object types 12 and 13): small ground creatures that
// learn items by examining what carries them, bring what they know to the
// player, deliver themselves into dispensers and other work places, run
// from danger and can be picked up by the player's vehicle. They choose
// what to do through drives (game/creatures/Drives.h). A posted worker
// belongs at a post and leaves a carrying vehicle once brought back there.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/objects/ItemSet.h"
#include "kit/core/Math3D.h"

inline constexpr uint32_t kWorkerCreatureType = 12;
inline constexpr uint32_t kPostedWorkerCreatureType = 13;
// Object flag bit 28 on an object that is no dispenser: workers go there to
// work (a rescue lander is one).
inline constexpr uint32_t kFlagWorkPlace = 1u << 28;
// The graphic a dying worker shows.
inline constexpr uint16_t kWorkerDyingGraphic = 248;
// Signals: 13 destroys a worker that is not held; 22 says the player's
// items changed.
inline constexpr int32_t kSignalDestroyWorker = 13;
inline constexpr int32_t kSignalPlayerItems = 22;

// A worker's weights by index: 0 Research, 1 Run away, 2 Goto Player, 3
// unread, 4 Going to work, 5 Going Home, 6 Wander, 7 Attack, 8 the size of
// the random bonus.
struct WorkerWeights {
  uint16_t w[9];
};

class WorkerCreature : public GroundCreature {
 public:
  // The worker part's template data: nine weights from offset 88.
  static constexpr size_t kWeightsAt = 88;
  static constexpr size_t kTemplateEnd = 106;
  // Weights above this are capped when the worker is made, but Attack's.
  static constexpr uint16_t kWeightCap = 1000;
  static constexpr uint32_t kResearchTime = 4000000;

  // Side 1 of the mobile object; can be taken by a vehicle; the local
  // player's items known; a full re-think first.
  WorkerCreature();
  // The running drive is told it ends first.
  ~WorkerCreature() override;

  WorkerCreature* AsWorkerCreature() override { return this; }

  // The mobile part, then the weights; a template that ends before offset
  // 106 is refused (the object is not made).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Keys below 23 the creature's; 23 nine u16 weights of the worker's own
  // (a shorter value is refused); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 1 speed; 2 motion class (0xC000 above speed 100, 0x8000 above 5, else
  // 0x4000 while researching, else 0); 9 whether it has news; others 0.
  int16_t GetAttribute(uint32_t channel) override;
  // Caps the weights, stands on the ground, knows its own item, then the
  // dynamic object's set-up; an armed worker gets an obstacle memory.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  void UpdateControlled(uint32_t dt, const void* control) override;
  // Taken: the controlling player learns the worker's items, the other
  // workers are told, the capture hints show, "Captured". Released: a full
  // re-think without its old targets. Nothing of that on a refused take.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  // Heals while held; stays held.
  bool UpdateCarried(DynamicObject* carrier, uint32_t dt) override;
  // 13 destroys a worker that is not held; 22 renews has news. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Into the dispenser it is going to; a live worker not of side 18 that
  // touches a player's vehicle gives the player its items and is collected.
  bool OnContact(DynamicObject* other) override;
  // A live side-18 worker hit by a vehicle faster than 500 is destroyed.
  void OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) override;

  void Think(uint32_t dt) override;
  bool CheckThreats(TargetSlot* slot, ProximityScorer* scorer) override;
  bool ScanSurroundings(TargetSlot* slot, ProximityScorer* scorer) override;
  void OnBehaviourChange() override;
  int32_t RandomScoreBonus() override;
  void ReactToAttack() override { CheckThreats(nullptr, nullptr); }

  // The two extra triggers: the local player's vehicle within awareness
  // into the player slot; the nearest furniture whose item it lacks into
  // the furniture research slot.
  bool SensePlayer(TargetSlot* slot, ProximityScorer* scorer);
  bool ScanFurniture(TargetSlot* slot, ProximityScorer* scorer);

  // The drives' desires and operations.
  int32_t GotoPlayerDesire(uint32_t isCurrent);
  int32_t FleeDesire(uint32_t isCurrent);
  int32_t GetWorkDesire(uint32_t isCurrent = 0);
  int32_t WanderDesire(uint32_t isCurrent);
  int32_t GoingHomeDesire(uint32_t isCurrent);
  int32_t ResearchDesire(uint32_t isCurrent);
  void GotoPlayerStart(uint8_t on);
  void GoingToWorkStart(uint8_t on);
  void ResearchStart(uint8_t on);
  void ResearchRun(uint32_t dt);
  void RunAwayStart(uint8_t on);
  void RunAwayRun(uint32_t dt);
  void DyingStart(uint8_t on);
  void DyingRun(uint32_t dt);
  // Moves over the ground by the steer command; a dying or dead body
  // bounces and settles.
  void Locomote(uint32_t dt, const SteerCommand& steer);

  // The worker joins the side: it forgets what it feared and fought, and
  // the creatures of its new side forget it. Nothing when already there.
  void ChangeSide(int32_t newSide);
  // has news: whether the local player lacks the item (unchanged without a
  // local player).
  void CheckPlayerItems(uint32_t item);
  // Weight i (0 when the worker has no weights).
  uint16_t Weight(int i) const { return weights ? weights->w[i] : 0; }

  // The worker's own copy of its weights: capped without touching loaded
  // data.
  WorkerWeights weightValues{};
  const WorkerWeights* weights = nullptr;
  ItemSet known;
  TargetSlot playerSlot;
  TargetSlot workSlot;
  TargetSlot objectResearch;
  TargetSlot furnitureResearch;
  const SlipTable* slipTable;
  const SpeedTable* speedTable;
  const TurnTable* turnTable;
  uint32_t researchLeft = 0;  // µs
  int32_t researchDistance = 0;
  uint8_t researchDone = 0;
  uint8_t researching = 0;
  uint8_t hasNews = 0;
};

// A worker that belongs at a post: carried back within 362 of it, it leaves
// the vehicle 2 s later or as soon as it is carried away again, and is put
// back at its home.
class PostedWorkerCreature final : public WorkerCreature {
 public:
  // Key 24 {u16 x, u16 z} the post, on the ground there; else the worker's.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  bool UpdateCarried(DynamicObject* carrier, uint32_t dt) override;

  ShortVector post{0, 0, 0};
  uint32_t settleTime = 0;
  uint32_t lastDistance = 0xFFFFFFFF;
  uint32_t takenFlags = 0;
};

// The factory's constructors of types 12 and 13.
GameObject* WorkerCreature_Create();
GameObject* PostedWorkerCreature_Create();

// Where a creature runs to from its stronger flee slot: fleeSeen's target
// when both slots hold one and its desire is greater, else whichever holds
// one (its target is refreshed first). Farther than 256 from the threat, the
// creature's position plus the present separation stretched by 0 to 100 per
// cent (held within half the world, past which the point would wrap round to
// the threat's side); nearer, a short diagonal step of 128 to 8319 each way,
// its direction by the parity of the distance. The point's height is the
// creature's own. False, the point untouched, when neither slot holds a
// target.
bool Creature_FleePoint(Creature& creature, ShortVector& point);

// A flyer's Run Away step: while the flee point's time runs and the target
// stands, nothing; else, every 1.0 to 2.05 s, the flee point at height -5000
// (it dives to its ground clearance and flees low) into its point target;
// without a flee slot it scores again.
void Creature_FleeLowRun(Creature& creature, uint32_t dt);
