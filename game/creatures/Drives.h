// Drives: the behaviours worker creatures choose from. A drive is a
// stateless singleton like a creature behaviour, scored and run by the same
// selector, but it has no duration of its own: the adaptor that hands a
// worker's drives to the selector (DriveSet) gives every drive the same
// random one. Each drive scores from one of the worker's weights and
// forwards Start and Run to the worker's own operations.
#pragma once

#include <cstdint>

#include "game/creatures/Creature.h"

class WorkerCreature;

class Drive {
 public:
  // 0: not wanted.
  virtual int32_t Score(WorkerCreature& worker, uint32_t isCurrent, int32_t bonus) const = 0;
  // on 1: the drive begins; 0: it ends.
  virtual void Start(WorkerCreature& worker, uint8_t on) const = 0;
  virtual void Run(WorkerCreature& worker, uint32_t dt) const = 0;

 protected:
  constexpr Drive() = default;
  ~Drive() = default;
};

// The nine singletons by name.
enum WorkerDrive : int32_t {
  kDriveDead,
  kDriveDying,
  kDriveGotoPlayer,
  kDriveRunAway,
  kDriveAttack,
  kDriveGoingToWork,
  kDriveWander,
  kDriveGoingHome,
  kDriveResearch,
  kWorkerDrives
};
extern const Drive* const WorkerDrives[kWorkerDrives];

// A worker's list: Dead, Dying, Goto Player, Run away, then Attack for an
// armed worker, then Going to work, Wander, Going Home, Research (eight
// drives unarmed, nine armed).
struct DriveList {
  const Drive* const* list;
  int32_t count;
};
DriveList Drive_List(bool armed);

// The selector's adaptor over a worker's drive list, built for each think.
class DriveSet final : public BehaviourSet {
 public:
  DriveSet(WorkerCreature& worker, const DriveList& drives);

  int32_t Score(int32_t i, uint32_t isCurrent, int32_t bonus) override;
  void Start(int32_t i, uint8_t on) override;
  void Run(int32_t i, uint32_t dt) override;
  // Whatever the drive: 4.0 to 6.1 s, a fresh draw.
  uint32_t Duration(int32_t i) override;

  const Drive* const* drives;
  WorkerCreature* worker;
};
