/*
 * Binds a worker's operations into constant drive objects and hands them to the behaviour
 * selector. Each drive is an instance of one class template whose score, start and run functions
 * are template arguments, so it holds no data. A call goes from DriveSet by index to the drive's
 * virtual function and from there to the worker. The index is a place in the list the set was
 * built with: place 4 is Attack for an armed worker but Going to work for an unarmed one.
 */
#include "game/creatures/Drives.h"

#include "game/creatures/Behaviours.h"
#include "game/creatures/WorkerCreature.h"
#include "kit/core/FixMath.h"

namespace {

// The worker's weight the drive scores with, and its desire.
template <int Weight, auto Desire>
int32_t Weighted(WorkerCreature& w, uint32_t isCurrent, int32_t bonus) {
  // A zero weight switches the drive off before the desire is asked, so any side effect of the
  // desire function is skipped as well.
  const uint16_t weight = w.Weight(Weight);
  if (weight == 0) return 0;
  return Behaviour_WeightedScore(weight, bonus, (w.*Desire)(isCurrent));
}
// Used by Dead and Dying: a score of 0 means not wanted, so they do not compete with the other
// drives.
int32_t NoScore(WorkerCreature&, uint32_t, int32_t) { return 0; }
void NoRun(WorkerCreature&, uint32_t) {}

// A drive singleton: no data, its three operations fixed by the class.
template <int32_t (*ScoreOp)(WorkerCreature&, uint32_t, int32_t), void (*StartOp)(WorkerCreature&, uint8_t),
          void (*RunOp)(WorkerCreature&, uint32_t)>
class DriveOf final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t isCurrent, int32_t bonus) const override {
    return ScoreOp(w, isCurrent, bonus);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { StartOp(w, on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { RunOp(w, dt); }
};

// The worker operations the drives forward to; Dead and Attack are the
// creature's own, not the worker's overrides.
void DeadStart(WorkerCreature& w, uint8_t on) { w.Creature::DeadStart(on); }
void DyingStart(WorkerCreature& w, uint8_t on) { w.DyingStart(on); }
void DyingRun(WorkerCreature& w, uint32_t dt) { w.DyingRun(dt); }
void GotoPlayerStart(WorkerCreature& w, uint8_t on) { w.GotoPlayerStart(on); }
void RunAwayStart(WorkerCreature& w, uint8_t on) { w.RunAwayStart(on); }
void RunAwayRun(WorkerCreature& w, uint32_t dt) { w.RunAwayRun(dt); }
void AttackStart(WorkerCreature& w, uint8_t on) { w.Creature::AttackStart(on); }
void AttackRun(WorkerCreature& w, uint32_t dt) { w.Creature::AttackRun(dt); }
void GoingToWorkStart(WorkerCreature& w, uint8_t on) { w.GoingToWorkStart(on); }
void WanderStart(WorkerCreature& w, uint8_t on) { w.WanderStart(on); }
void WanderRun(WorkerCreature& w, uint32_t dt) { w.WanderRun(dt); }
void GoingHomeStart(WorkerCreature& w, uint8_t on) { w.GoingHomeStart(on); }
void ResearchStart(WorkerCreature& w, uint8_t on) { w.ResearchStart(on); }
void ResearchRun(WorkerCreature& w, uint32_t dt) { w.ResearchRun(dt); }

constexpr DriveOf<NoScore, DeadStart, NoRun> kDead;
constexpr DriveOf<NoScore, DyingStart, DyingRun> kDying;
constexpr DriveOf<Weighted<2, &WorkerCreature::GotoPlayerDesire>, GotoPlayerStart, NoRun> kGotoPlayer;
constexpr DriveOf<Weighted<1, &WorkerCreature::FleeDesire>, RunAwayStart, RunAwayRun> kRunAway;
constexpr DriveOf<Weighted<7, &Creature::AttackDesire>, AttackStart, AttackRun> kAttack;
constexpr DriveOf<Weighted<4, &WorkerCreature::GetWorkDesire>, GoingToWorkStart, NoRun> kGoingToWork;
constexpr DriveOf<Weighted<6, &WorkerCreature::WanderDesire>, WanderStart, WanderRun> kWander;
constexpr DriveOf<Weighted<5, &WorkerCreature::GoingHomeDesire>, GoingHomeStart, NoRun> kGoingHome;
constexpr DriveOf<Weighted<0, &WorkerCreature::ResearchDesire>, ResearchStart, ResearchRun> kResearch;

// The same order as the armed list with Attack left out, so every place after Run away is one
// lower than its WorkerDrive value.
constexpr const Drive* kUnarmed[8] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway,
                                      &kGoingToWork, &kWander, &kGoingHome,  &kResearch};
constexpr const Drive* kArmed[9] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway, &kAttack,
                                    &kGoingToWork, &kWander, &kGoingHome,  &kResearch};

}  // namespace

// Indexed by WorkerDrive, so the order here must follow that enum.
const Drive* const WorkerDrives[kWorkerDrives] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway, &kAttack,
                                                  &kGoingToWork, &kWander, &kGoingHome,  &kResearch};

// The counts must match the arrays. The list only points at static tables, so it may be copied and
// kept freely.
DriveList Drive_List(bool armed) { return armed ? DriveList{kArmed, 9} : DriveList{kUnarmed, 8}; }

// The base gets no behaviour table, only the count; the four overrides below answer from the
// drives instead. The worker is kept by pointer and must outlive the set.
DriveSet::DriveSet(WorkerCreature& worker, const DriveList& list)
    : BehaviourSet(worker, nullptr, list.count), drives(list.list), worker(&worker) {}

int32_t DriveSet::Score(int32_t i, uint32_t isCurrent, int32_t bonus) {
  return drives[i]->Score(*worker, isCurrent, bonus);
}
void DriveSet::Start(int32_t i, uint8_t on) { drives[i]->Start(*worker, on); }
void DriveSet::Run(int32_t i, uint32_t dt) { drives[i]->Run(*worker, dt); }
// The draw is 0 to 65535, so the result runs from 4000000 to 6097120 microseconds, well within 32
// bits.
uint32_t DriveSet::Duration(int32_t) { return (uint32_t(FixMath_Random() & 0xFFFF) + 125000) * 32; }
