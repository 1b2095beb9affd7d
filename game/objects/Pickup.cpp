/*
 * Keeps the one spin matrix that turns all pickups, and answers spawn requests by logging them and
 * returning null.
 */
#include "game/objects/Pickup.h"

#include <cmath>

constinit int32_t PickupCounter = 0;
constinit PickupSpin PickupSpinMatrix{0, IdentityMatrix};

// The step is cut to whole milliseconds first, so a step below 1000 turns nothing. A step of 16667
// gives 16 x 32768 / 1000 = 524; the mask then wraps the angle into 0..65535.
void Pickup_AdvanceSpin(int32_t step) {
  // Half a turn a second about the vertical axis, in 1/65536 turns.
  PickupSpinMatrix.angle = static_cast<int32_t>(static_cast<uint32_t>(PickupSpinMatrix.angle) +
                                                static_cast<uint32_t>(step / 1000) * 32768u / 1000u) &
                           0xFFFF;
  const double a = PickupSpinMatrix.angle * (6.283185307179586 / 65536.0);
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  PickupSpinMatrix.matrix = Matrix{0, {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

std::vector<PickupSpawnCall>& Pickup_SpawnLog() {
  static std::vector<PickupSpawnCall> log;
  return log;
}

GameObject* Pickup_Spawn(uint32_t item, uint32_t amount, const ShortVector& position) {
  auto& log = Pickup_SpawnLog();
  // Bounds the log: at 4096 entries the oldest 2048 go, leaving 2049 after this call.
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({item, amount, position});
  return nullptr;
}
