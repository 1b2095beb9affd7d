// The sample set's level exits and machines: the exit gate (Creature 21,
// type 30, its ring Shape 81 with a kind-8 point and its wreck Shape 286),
// the radar marker (22, type 87), the ramp builder (23, type 37, Shape
// 282), the countdown trigger (25, type 39, Shape 283), the emerging
// structure (26, type 49, Shape 284) and the alarm beacon (27, type 47,
// Shape 285), all in overlay 48; SoundFX 14 (the alarm) and 26 (the gate's
// hum); Texts 281, 351 to 353 and 356; level 22's gate to level 18 with
// its markers, and level 18's machines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

inline constexpr uint16_t kSampleGateTemplate = 21, kSampleMarkerTemplate = 22, kSampleRampTemplate = 23,
                          kSampleTriggerTemplate = 25, kSampleEmergingTemplate = 26, kSampleBeaconTemplate = 27;
// Puts them at their ids, which must be free.
void AddSampleExitTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleGateShape = 81, kSampleMachineFirstShape = 282, kSampleGateWreckShape = 286,
                         kSampleWaveSpawnerShape = 287;
// The ring (81), then 282 to 287: ramp builder, trigger (its hands on
// channel 2), emerging structure, beacon (its lamp spun by channel 2), the
// gate's wreck and the wave spawner's hut (its door on channel 7, a kind-9
// point before it).
std::vector<Bytes> SampleExitShapes();
std::vector<Range> SampleExitShapeRanges(uint16_t firstIndex);

// Level 22's gate at (1600, 0), its ring across the way along +x, and the
// markers: 1 the station, 2 the gate, 0 the lake.
std::vector<LevelObject> SampleExitLevel22Objects();
// Level 18's machines, away from its start, south-west of it; the trigger's
// link names the structure by its index among the objects given.
void AddSampleExitLevel18Objects(std::vector<LevelObject>& objects);
// Level 18's way out: its gate 3000 ahead of its start (1200, 800), which
// looks along -z, its ring across the way, on to level 7; its radar mark 2.
void AddSampleExitLevel18Gate(std::vector<LevelObject>& objects);

std::vector<SampleSound> SampleExitSounds();
std::vector<std::pair<int16_t, std::string>> SampleExitTexts();

}  // namespace databuilder
