// Force feedback: one effect project per device kind, 26 named compound
// effects played by id, two centring springs kept running. Without a
// device, a project or the named effect every call answers 0 and does
// nothing.
#pragma once

#include <cstdint>

inline constexpr uint32_t kForceFeedbackDefaultIterations = 0x80000000u;
inline constexpr uint32_t kForceFeedbackEffectCount = 26;

// The effect names in the projects, by id.
extern const char* const ForceEffectNames[kForceFeedbackEffectCount];

// The spring strength the XSpring's coefficient allows (1.0 at most).
extern double ForceSpringScale;

// Sets force feedback up once the joysticks are counted: 1 when a project is
// open. The instance and window are the application's, not used here.
int32_t ForceFeedback_Init(uint32_t joystickCount, const void* instance, uint32_t window);
// Iterations other than the default write a line to the debug log first.
int32_t ForceFeedback_Play(uint32_t id, uint32_t iterations);
// Points the first primitive at (x, y); iterations 0 takes the effect's own.
int32_t ForceFeedback_PlayDirectional(uint32_t id, int32_t x, int32_t y, uint32_t iterations);
// Starts the effect unless one of its primitives still plays.
int32_t ForceFeedback_PlayIfIdle(uint32_t id);
int32_t ForceFeedback_Stop(uint32_t id);
// Stops every effect but the two springs (ids 0 and 1).
int32_t ForceFeedback_StopAll();
// Strength 0..100 %, centre -10000..10000 on each axis.
int32_t ForceFeedback_SetSpring(uint32_t id, int32_t strength, int32_t x, int32_t y);
int32_t ForceFeedback_SetPeriodic(uint32_t id, int32_t period, int32_t magnitude);

namespace platform {
struct HapticCompound;
}
// The compound effect of an id, or null.
platform::HapticCompound* ForceFeedback_Effect(uint32_t id);
// The project opened ("ZoltWheel.ifr", ...), or null.
const char* ForceFeedback_ProjectName();
// Forgets the project and the devices (tests start again with it).
void ForceFeedback_Reset();
