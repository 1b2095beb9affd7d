// Force-feedback set-up without a device: it records the joystick count and
// opens no effect project.
#include "kit/Windows/ForceFeedback/ForceFeedbackStandIn.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"

constinit uint32_t ForceFeedbackInitCalls = 0;
constinit uint32_t ForceFeedbackJoystickCount = 0;

uint32_t ForceFeedback_Init(uint32_t joystickCount, void*, uint32_t) {
  ++ForceFeedbackInitCalls;
  ForceFeedbackJoystickCount = joystickCount;
  return 0;
}
