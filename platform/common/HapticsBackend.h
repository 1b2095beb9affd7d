// What the force-feedback front end shares with its two backends: the
// devices found and the primitive effects played on them.
#pragma once

#include <string>
#include <vector>

#include "platform/Haptics.h"

namespace platform {

struct HapticDeviceInfo {
  std::string productName;
  uint32_t kind = kHapticKindJoystick;
  uint32_t forceAxes = 0;
};

struct HapticsOps {
  std::vector<HapticDeviceInfo> (*devices)(uint32_t joystickCount);
  void (*releaseDevices)();
  // Plays one primitive (`label` names it for diagnostics, "GuiPop/0");
  // *handle identifies it for the calls below.
  Result (*start)(uint32_t device, const char* label, const HapticParams& params, uint32_t iterations,
                  uint32_t* handle);
  Result (*stop)(uint32_t handle);
  // New parameters for a primitive that was started (playing or not).
  void (*update)(uint32_t handle, const HapticParams& params);
  bool (*playing)(uint32_t handle);
};

namespace headless {
const HapticsOps& HapticsOpsTable();
void ClearHaptics();
}  // namespace headless
namespace sdl {
const HapticsOps& HapticsOpsTable();
}

}  // namespace platform
