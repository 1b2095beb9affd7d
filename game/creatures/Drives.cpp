#include "game/creatures/Drives.h"

#include "game/creatures/Behaviours.h"
#include "game/creatures/WorkerCreature.h"
#include "kit/core/FixMath.h"

namespace {

// The worker's weight the drive scores with, and its desire.
template <int Weight, auto Desire>
int32_t Weighted(WorkerCreature& w, uint32_t isCurrent, int32_t bonus) {
  const uint16_t weight = w.Weight(Weight);
  if (weight == 0) return 0;
  return Behaviour_WeightedScore(weight, bonus, (w.*Desire)(isCurrent));
}

class DeadDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature&, uint32_t, int32_t) const override { return 0; }
  void Start(WorkerCreature& w, uint8_t on) const override { w.Creature::DeadStart(on); }
  void Run(WorkerCreature&, uint32_t) const override {}
};

class DyingDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature&, uint32_t, int32_t) const override { return 0; }
  void Start(WorkerCreature& w, uint8_t on) const override { w.DyingStart(on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { w.DyingRun(dt); }
};

class GotoPlayerDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<2, &WorkerCreature::GotoPlayerDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.GotoPlayerStart(on); }
  void Run(WorkerCreature&, uint32_t) const override {}
};

class RunAwayDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<1, &WorkerCreature::FleeDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.RunAwayStart(on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { w.RunAwayRun(dt); }
};

class AttackDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<7, &Creature::AttackDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.Creature::AttackStart(on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { w.Creature::AttackRun(dt); }
};

class GoingToWorkDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<4, &WorkerCreature::GetWorkDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.GoingToWorkStart(on); }
  void Run(WorkerCreature&, uint32_t) const override {}
};

class WanderDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<6, &WorkerCreature::WanderDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.WanderStart(on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { w.WanderRun(dt); }
};

class GoingHomeDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<5, &WorkerCreature::GoingHomeDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.GoingHomeStart(on); }
  void Run(WorkerCreature&, uint32_t) const override {}
};

class ResearchDriveType final : public Drive {
 public:
  int32_t Score(WorkerCreature& w, uint32_t c, int32_t b) const override {
    return Weighted<0, &WorkerCreature::ResearchDesire>(w, c, b);
  }
  void Start(WorkerCreature& w, uint8_t on) const override { w.ResearchStart(on); }
  void Run(WorkerCreature& w, uint32_t dt) const override { w.ResearchRun(dt); }
};

constexpr DeadDriveType kDead;
constexpr DyingDriveType kDying;
constexpr GotoPlayerDriveType kGotoPlayer;
constexpr RunAwayDriveType kRunAway;
constexpr AttackDriveType kAttack;
constexpr GoingToWorkDriveType kGoingToWork;
constexpr WanderDriveType kWander;
constexpr GoingHomeDriveType kGoingHome;
constexpr ResearchDriveType kResearch;

constexpr const Drive* kUnarmed[8] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway,
                                      &kGoingToWork, &kWander, &kGoingHome,  &kResearch};
constexpr const Drive* kArmed[9] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway, &kAttack,
                                    &kGoingToWork, &kWander, &kGoingHome,  &kResearch};

}  // namespace

const Drive* const WorkerDrives[kWorkerDrives] = {&kDead,        &kDying,  &kGotoPlayer, &kRunAway, &kAttack,
                                                  &kGoingToWork, &kWander, &kGoingHome,  &kResearch};

DriveList Drive_List(bool armed) { return armed ? DriveList{kArmed, 9} : DriveList{kUnarmed, 8}; }

DriveSet::DriveSet(WorkerCreature& worker, const DriveList& list)
    : BehaviourSet(worker, nullptr, list.count), drives(list.list), worker(&worker) {}

int32_t DriveSet::Score(int32_t i, uint32_t isCurrent, int32_t bonus) {
  return drives[i]->Score(*worker, isCurrent, bonus);
}
void DriveSet::Start(int32_t i, uint8_t on) { drives[i]->Start(*worker, on); }
void DriveSet::Run(int32_t i, uint32_t dt) { drives[i]->Run(*worker, dt); }
uint32_t DriveSet::Duration(int32_t) { return (uint32_t(FixMath_Random() & 0xFFFF) + 125000) * 32; }
