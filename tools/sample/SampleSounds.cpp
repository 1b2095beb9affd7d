#include "SampleSounds.h"

#include "game/objects/ItemNames.h"

#include <algorithm>
#include <cmath>

#include "SampleBall.h"
#include "SampleContent.h"
#include "SampleCreatures.h"
#include "SampleExits.h"
#include "SampleFlocksTurrets.h"
#include "SampleFurniture.h"
#include "SampleHerdKinds.h"
#include "SampleStation.h"
#include "SampleTow.h"
#include "SampleTriggers.h"
#include "SampleVehicle.h"
#include "SampleWorkers.h"

namespace databuilder {
namespace {

constexpr double kRate = 22050;

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// A sine blip sliding from one frequency to another with a fast decay.
std::vector<int16_t> Blip(double seconds, double from, double to, double level) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<int16_t> out;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / n;
    phase += 2 * M_PI * (from + (to - from) * t) / kRate;
    const double attack = std::min(1.0, i / 40.0);
    out.push_back(Clip(std::sin(phase) * level * attack * std::exp(-5 * t)));
  }
  return out;
}

// Noise through a one-pole low-pass, decaying: a splash.
std::vector<int16_t> Splash(double seconds, double smoothing, uint32_t seed) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<int16_t> out;
  double y = 0;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double x = (int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0;
    y += (x - y) * smoothing;
    const double t = double(i) / n;
    out.push_back(Clip(y * 26000 * std::min(1.0, i / 200.0) * std::exp(-3.5 * t)));
  }
  return out;
}

// Sparse clicks that ring briefly: sparks.
std::vector<int16_t> Sparks(double seconds, uint32_t seed) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(n, 0.0);
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 300 != 0) continue;
    const double strength = 0.4 + double(seed >> 24) / 400.0;
    for (int k = 0; k < 120 && i + k < n; ++k) v[i + k] += strength * std::sin(k * 1.9) * std::exp(-k / 18.0);
  }
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) out.push_back(Clip(v[i] * 20000 * (1.0 - double(i) / n)));
  return out;
}

// One second of a hum whose partials all make whole cycles in it, so the
// loop joins itself without a click.
std::vector<int16_t> Hum() {
  std::vector<int16_t> out;
  for (int i = 0; i < int(kRate); ++i) {
    const double t = i / kRate;
    const double v =
        0.55 * std::sin(2 * M_PI * 110 * t) + 0.25 * std::sin(2 * M_PI * 220 * t) + 0.12 * std::sin(2 * M_PI * 330 * t);
    out.push_back(Clip(v * 18000 * (0.85 + 0.15 * std::sin(2 * M_PI * 5 * t))));
  }
  return out;
}

// A fifth of a second of rattling gunfire whose partials and rattle all make
// whole cycles in it, so it loops while a jet fires.
std::vector<int16_t> FireLoop() {
  std::vector<int16_t> out;
  const int n = int(kRate / 5);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double rattle = 0.5 + 0.5 * std::cos(2 * M_PI * 25 * t);
    const double v =
        0.5 * std::sin(2 * M_PI * 180 * t) + 0.3 * std::sin(2 * M_PI * 455 * t) + 0.2 * std::sin(2 * M_PI * 1210 * t);
    out.push_back(Clip(v * 20000 * rattle * rattle));
  }
  return out;
}

SoundRecord Sample(std::vector<int16_t> samples) {
  SoundRecord r;
  r.samples = std::move(samples);
  return r;
}

}  // namespace

std::vector<SampleSound> SampleSounds() {
  SoundRecord lowBlip;  // record 1: record 0 a little lower
  lowBlip.kind = 5;
  lowBlip.inner = 0;
  lowBlip.pitchRange = 0x2000;
  lowBlip.pitchFactor = 0xC000;
  SoundRecord sparksVaried;  // the sparks at a random pitch, a little quieter
  sparksVaried.kind = 5;
  sparksVaried.inner = 71;
  sparksVaried.pitchRange = 0x3000;
  sparksVaried.volumeFactor = 0xC000;
  std::vector<SampleSound> sounds = {
      {0, Sample(MakeSampleSound())},
      {1, lowBlip},
      {2, Sample(Blip(0.05, 1400, 1100, 14000))},  // up and down
      {3, Sample(Blip(0.05, 1000, 800, 14000))},   // left and right
      {4, Sample(Blip(0.15, 240, 180, 16000))},    // a locked slot
      {5, Sample(Blip(0.09, 700, 1400, 15000))},   // select
      {6, SampleCrack()},                          // the furniture's crack, crash and burst
      {9, Sample(Splash(0.45, 0.35, 7))},
      {10, Sample(Splash(0.6, 0.15, 11))},
      {11, SampleCrash()},
      {12, SampleBurst()},
      {kSampleLoopSound, Sample(Hum())},
      {kSampleFireLoopSound, Sample(FireLoop())},
      {kSampleDetonatorClick, Sample(Blip(0.03, 2400, 1800, 15000))},
      {71, Sample(Sparks(0.35, 5))},
      {72, sparksVaried},
  };
  // The vehicle's, in id order among them.
  for (SampleSound& s : SampleVehicleSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleTowSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleBallSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleStationSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleExitSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleCreatureSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleHerdKindSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleWorkerSounds()) sounds.push_back(std::move(s));
  for (SampleSound& s : SampleFlockTurretSounds()) sounds.push_back(std::move(s));
  std::stable_sort(sounds.begin(), sounds.end(),
                   [](const SampleSound& a, const SampleSound& b) { return a.id < b.id; });
  return sounds;
}

std::vector<Range> SampleSoundRanges() {
  std::vector<Range> ranges;
  const std::vector<SampleSound> sounds = SampleSounds();
  for (size_t i = 0; i < sounds.size(); ++i) {
    if (i == 0 || sounds[i].id != sounds[i - 1].id + 1)
      ranges.push_back({static_cast<uint16_t>(i), static_cast<int16_t>(sounds[i].id - int32_t(i))});
  }
  return ranges;
}

uint16_t SampleSoundSlots() { return static_cast<uint16_t>(SampleSounds().back().id + 1); }

// A variation names its inner sound by its id.
std::vector<SoundRecord> SampleSoundRecords() {
  std::vector<SoundRecord> records;
  for (const SampleSound& s : SampleSounds()) records.push_back(s.record);
  return records;
}

std::vector<std::pair<int16_t, std::string>> SampleItemTexts() {
  // Item n's name is Text Item_NameText(n), its description the next; the
  // "Found" message of the two keeps to one line of the message box at 640
  // x 480 (about 31 characters).
  const auto name = [](int item) { return Item_NameText(static_cast<uint32_t>(item)); };
  return {
      {315, "Armourer"},
      {316, "Scout"},
      {name(1), "Scanner"},
      {name(4), "Repair kit"},
      {name(50), "Cannons"},
      {name(50) + 1, "Twin nose guns"},
      {name(152), "Lasers"},
      {name(155), "Plasma guns"},
      {name(160), "Rockets"},
      {name(5), "A beacon is lit"},
      {name(40), "Crate of parts"},
      // Level 18's side-0 body carries it: a worker who examines it brings
      // the news to the player.
      {name(54), "Tow hook"},
      {name(54) + 1, "Hooks a load"},
      {name(96), "Plasma core"},
      {name(96) + 1, "Feeds bolts"},
      {name(149), "Hotter bolts"},
      {name(150), "Faster bolts"},
      {name(151), "Wider bolts"},
      // The beam barrier's item on level 20, the key of the field beyond it.
      {name(kSampleBarrierItem), "Field key"},
      {name(kSampleBarrierItem) + 1, "Opens the field"},
  };
}

}  // namespace databuilder
