#include "kit/Windows/ForceFeedback/ForceFeedback.h"

std::vector<std::string> ForceFeedbackLog;
std::set<uint32_t> ForceFeedbackPlaying;

void ForceFeedback_Play(uint32_t effect, uint32_t) {
  ForceFeedbackLog.push_back("play " + std::to_string(effect));
  ForceFeedbackPlaying.insert(effect);
}

void ForceFeedback_Stop(uint32_t effect) {
  ForceFeedbackLog.push_back("stop " + std::to_string(effect));
  ForceFeedbackPlaying.erase(effect);
}

// Effects 0 and 1 are the springs; they stay.
void ForceFeedback_StopAll() {
  ForceFeedbackLog.push_back("stopall");
  std::erase_if(ForceFeedbackPlaying, [](uint32_t effect) { return effect > 1; });
}
