// Force-feedback effects, until the device is in: the calls are kept in a
// log, and the set of effects playing follows them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

inline constexpr uint32_t kForceFeedbackDefaultIterations = 0x80000000u;

// Sets force feedback up for the joysticks that answered (count), once, from
// the joystick module's init: 1 when an effect project is open, else 0.
uint32_t ForceFeedback_Init(uint32_t joystickCount, void* instance, uint32_t window);

void ForceFeedback_Play(uint32_t effect, uint32_t iterations);
void ForceFeedback_Stop(uint32_t effect);
// Stops every effect except the two springs.
void ForceFeedback_StopAll();

// "play 13", "stop 13", "stopall".
extern std::vector<std::string> ForceFeedbackLog;
extern std::set<uint32_t> ForceFeedbackPlaying;
