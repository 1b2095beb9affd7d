// The sample set's ball game: the ball (Creature 12, type 91) and the goals
// of team 1 and team 2 (13 and 14, type 92), the ball's two looks (Shapes
// 625 and 702) and the goal's ring (703) in overlay 48, level 25 on level
// 22's ground (the ball ahead of the first start point, a goal to either
// side), SoundFX 51 (a match starts), 52 and 53 (a goal of one and of two
// points for the listener's team), 54 and 55 (the ball back in play, team 1
// or team 2 ahead), and Texts 127 to 129, the goal lines with the scorer's
// name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

inline constexpr uint16_t kSampleBallTemplate = 12, kSampleGoalTemplate = 13, kSampleOtherGoalTemplate = 14;
// Puts them at their ids, which must be free.
void AddSampleBallTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleBallShape = 625, kSampleOtherBallShape = 702, kSampleGoalShape = 703;
// The three, in that order.
std::vector<Bytes> SampleBallShapes();

inline constexpr int32_t kSampleBallLevel = 25;
inline constexpr const char* kSampleBallLevelName = "Ball Arena";
std::vector<LevelObject> SampleBallLevelObjects();

std::vector<SampleSound> SampleBallSounds();
std::vector<std::pair<int16_t, std::string>> SampleBallTexts();

}  // namespace databuilder
