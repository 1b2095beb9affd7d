// What the force-feedback set-up stand-in records.
#pragma once

#include <cstdint>

// The calls of ForceFeedback_Init and the joystick count of the last one.
extern uint32_t ForceFeedbackInitCalls;
extern uint32_t ForceFeedbackJoystickCount;
