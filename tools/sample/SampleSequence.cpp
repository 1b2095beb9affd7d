/*
 * Fills the three template slots the scripted scenes need and builds a level whose sequence finds
 * its nodes and actors by their places in the object list. The templates go in once the table
 * reaches their ids and while those slots are still empty. The level's objects are pushed in a
 * fixed order and the record then names them by number, so the two have to change together.
 */
#include "SampleSequence.h"

#include <stdexcept>

#include "SampleCreatures.h"
#include "SampleVehicle.h"
#include "SampleWorkers.h"

namespace databuilder {

namespace {

constexpr uint16_t kNoGraphicId = 0xFFFF;
constexpr uint32_t kStepped = 0x2;
// Side codes of the level properties (key 6).
constexpr uint32_t kSideCode18 = 2;

// Nothing harms them: every damage kind's threshold out of reach.
ObjectTemplateData Scene(uint16_t type, uint16_t graphic, uint32_t lists) {
  return BodyTemplate(type, graphic, lists, 1000, 100, 0, 0xFFFF, 0);
}

}  // namespace

void AddSampleSequenceTemplates(std::vector<ObjectTemplateData>& templates) {
  // All three slots are tested before the first is written, so a throw leaves the table as it was.
  // The size test goes first to keep the index in range: id 142 needs 143 entries.
  for (uint16_t id : {kSampleScriptActorTemplate, kSampleSequenceTemplate, kSamplePathMoverTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("the scripted scenes' templates must be free");
  templates[kSampleScriptActorTemplate] = Scene(90, kSampleVehicleShape, 0);
  templates[kSampleSequenceTemplate] = Scene(88, kNoGraphicId, kStepped);
  templates[kSamplePathMoverTemplate] = Scene(78, kNoGraphicId, kStepped);
}

// A node stores the index it follows plus one. With one object already listed, three points land
// at 1, 2 and 3 and store 2, 2 and 3. No points add nothing.
void AddSamplePathRoute(std::vector<LevelObject>& objects, const std::vector<std::array<int16_t, 3>>& points) {
  const auto head = static_cast<uint16_t>(objects.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const auto index = static_cast<uint16_t>(objects.size());
    const uint16_t follows = i == 0 ? head : static_cast<uint16_t>(index - 1);
    objects.push_back({kSamplePathNodeTemplate,
                       points[i][0],
                       points[i][1],
                       points[i][2],
                       {0, 0, 0},
                       {PathNodeFollowProperty(static_cast<uint16_t>(follows + 1))}});
  }
}

void AddSampleSequenceLevel(LevelData& level) {
  std::vector<LevelObject>& o = level.objects;
  // The record below counts on indices starting at 0.
  o.clear();
  // 0: the sequence, where the vehicle waits hidden.
  o.push_back({kSampleSequenceTemplate, 600, 0, 0, {0, 0, 0}, {}});
  // 1 to 6: the camera's route, 400 above the hillside; 7: where the focus
  // stands, over the meadow.
  AddSamplePathRoute(
      o,
      {{1000, 400, -900}, {1600, 400, -900}, {2200, 400, -700}, {2800, 400, -500}, {3400, 400, -300}, {4000, 400, 0}});
  AddSamplePathRoute(o, {{2800, 200, 900}});
  const auto side18 = LevelProperty{6, PropertyI32(static_cast<int32_t>(kSideCode18))};
  // 8, 9: the intro's grazers; 10 to 12: the attack's hunters; 13 to 15:
  // the bodies destroyed; 16, 17: the workers woken last; 18: the leader.
  o.push_back({kSampleGrazerTemplate, 2600, 0, 700, {0, 0x40, 0}, {WakeDelayProperty(1500)}});
  o.push_back({kSampleGrazerTemplate, 2800, 0, 850, {0, 0x20, 0}, {WakeDelayProperty(1500)}});
  o.push_back({kSampleHunterTemplate, 3400, 0, 1300, {0, 0xC0, 0}, {side18}});
  o.push_back({kSampleHunterTemplate, 3600, 0, 1100, {0, 0xC0, 0}, {side18}});
  o.push_back({kSampleHunterTemplate, 3300, 0, 1500, {0, 0xC0, 0}, {side18}});
  o.push_back({3, 2200, 40, 400, {0, 0, 0}, {}});
  o.push_back({3, 2400, 40, 300, {0, 0x30, 0}, {}});
  o.push_back({3, 2000, 40, 500, {0, 0x60, 0}, {}});
  o.push_back({kSampleWorkerTemplate, 4000, 0, 300, {0, 0x80, 0}, {}});
  o.push_back({kSampleWorkerTemplate, 4100, 0, 450, {0, 0x80, 0}, {}});
  o.push_back({kSampleGrazerTemplate, 3000, 0, 900, {0, 0x40, 0}, {WakeDelayProperty(1)}});
  SequenceRecordData record;
  // Each number is an object's index plus one: focusNode 8 is index 7, leader 19 is index 18. An
  // object inserted earlier shifts those after it.
  record.startNode = 2;
  record.focusNode = 8;
  record.departNode = 4;
  record.finalNode = 7;
  record.leader = 19;
  record.intro = {9, 10};
  record.attack = {11, 12, 13};
  record.destroy = {14, 15, 16};
  record.final = {17, 18};
  // The properties are not cleared as the objects are, so a second call would append a second
  // record.
  level.dataProperties.push_back(SequenceRecordProperty(0, record));
}

}  // namespace databuilder
