// Force-feedback effects. This stand-in drives no device: the calls are kept
// in a log, and the set of effects playing follows them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

inline constexpr uint32_t kForceFeedbackDefaultIterations = 0x80000000u;

void ForceFeedback_Play(uint32_t effect, uint32_t iterations);
void ForceFeedback_Stop(uint32_t effect);
// Stops every effect except the two springs.
void ForceFeedback_StopAll();

// "play 13", "stop 13", "stopall".
extern std::vector<std::string> ForceFeedbackLog;
extern std::set<uint32_t> ForceFeedbackPlaying;
