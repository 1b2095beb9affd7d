// `make sounds`: every SoundFX record of the sample set played once through
// the game's own sound modules, then a kept sound effect circling the
// camera, left to right and back, for four seconds.
//
//   zoltaric_sounds --wav FILE       headless: the mix is written to FILE
//   zoltaric_sounds --compare FILE   sdl: played on the audio device; with
//                                    SDL's disk driver, what it wrote is
//                                    checked against the headless FILE
//
// Headless, the output is pulled in steps of 20 ms; on SDL the steps are
// real time. Exit status 0 when every record was heard (and the disk file
// matches), 1 otherwise.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/resources/GameResources.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelRender.h"
#include "platform/Audio.h"
#include "platform/DataFolder.h"
#include "platform/Headless.h"
#include "platform/Platform.h"

namespace {

constexpr uint32_t kStepFrames = platform::kAudioRate / 50;

struct Run {
  bool headless = platform::ActiveBackend() == platform::Backend::Headless;
  std::vector<int16_t> mix;  // headless only

  void Step() {
    if (headless) {
      const std::vector<int16_t> block = platform::headless::PullAudio(kStepFrames);
      mix.insert(mix.end(), block.begin(), block.end());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The loudest sample since the given frame.
  int32_t PeakSince(size_t frame) const {
    int32_t peak = 0;
    for (size_t i = frame * 2; i < mix.size(); ++i) peak = std::max(peak, std::abs(int32_t(mix[i])));
    return peak;
  }
};

struct Measure {
  double energy = 0;
  int32_t peak = 0;
};

Measure MeasureOf(const std::vector<int16_t>& samples) {
  Measure m;
  for (int16_t s : samples) {
    m.energy += double(s) * s;
    m.peak = std::max(m.peak, std::abs(int32_t(s)));
  }
  return m;
}

std::vector<int16_t> ReadRaw(const std::string& path, size_t skip) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out;
  for (size_t i = skip; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return out;
}

// Reports go to standard error: nobody is there to answer a box.
void PrintReport(const char* text, Status) { std::fprintf(stderr, "sounds: %s", text); }

}  // namespace

int main(int argc, char** argv) {
  Status_SetReportSink(PrintReport);
  std::string wav, compare;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--wav") == 0) wav = argv[i + 1];
    if (std::strcmp(argv[i], "--compare") == 0) compare = argv[i + 1];
  }
  const platform::DataFolderSearch search = platform::FindDataFolder();
  if (search.found.empty()) {
    std::fprintf(stderr, "%s\n", platform::DataFolderMissingText(search).c_str());
    return 1;
  }
  const std::string folder = search.found.string();
  AppDataDirectory = folder.c_str();
  Run run;
  // The comparison is of SDL's device against the headless mix: without a
  // display there is no SDL output, and nothing compared is no pass.
  if (!compare.empty() && run.headless) {
    if (const std::string why = platform::MissingDisplay(); !why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    std::fprintf(stderr,
                 "sounds: --compare plays on SDL's audio device, which needs a display: nothing was compared "
                 "(run it under xvfb-run -a)\n");
    return 1;
  }
  std::printf("sounds: %s output, data in %s\n", run.headless ? "headless" : "SDL", folder.c_str());
  if (Status s = GameResources_Install()) {
    Status_Release(Status_Report(s));
    return 1;
  }
  if (Status s = PreloadModule_Open()) {
    Status_Release(Status_Report(s));
    return 1;
  }
  if (Status s = SoundEffectModule_Open()) {
    Status_Release(Status_Report(s));
    PreloadModule_Close();
    return 1;
  }
  const bool sounding = DSound_IsAvailable();
  int silent = 0;
  ResourceType* table = Resource_Table(ResourceTable::SoundFX);
  for (uint32_t id = 0; table && id < table->slotCount; ++id) {
    auto* sample = static_cast<SoundSample*>(table->GetEntry(static_cast<int32_t>(id)));
    if (!sample) continue;
    const SoundSample* played = sample->kind == kSoundSampleVariation ? SoundSample_Inner(*sample) : sample;
    const uint32_t samples = played ? played->size / 2 : 0;
    std::printf("sound %u: kind %u, %u samples\n", id, sample->kind, samples);
    const size_t from = run.mix.size() / 2;
    Status_Release(Sound_PlayOneShot(sample, SoundParams{0x10000, 0x10000, 0, 0}));
    // Its length at its lowest pitch, and a breath.
    const uint32_t steps = samples * 2 * 50 / 22050 + 10;
    for (uint32_t n = 0; n < steps; ++n) run.Step();
    if (run.headless && run.PeakSince(from) == 0) {
      std::printf("sound %u: nothing was heard\n", id);
      ++silent;
    }
  }

  // The loop circles the camera once every two seconds, 2000 units away.
  RenderView view{};
  view.camera = {{0, 0, 0}, IdentityMatrix};
  SoundEffect* circling = nullptr;
  if (Status s = SoundEffect_Create(&circling, static_cast<SoundSample*>(table->GetEntry(50)), {0, 0, 2000}, 0x10000,
                                    0x10000, false)) {
    Status_Release(Status_Report(s));
  }
  for (uint32_t n = 0; circling && n < 200; ++n) {
    const double angle = 2 * M_PI * n / 100;
    const ShortVector at{static_cast<int16_t>(2000 * std::sin(angle)), 0, static_cast<int16_t>(2000 * std::cos(angle))};
    SoundEffect_Move(circling, &at, 0x10000, 0x10000);
    Status_Release(SoundEffect_UpdateAll(view));
    run.Step();
  }
  SoundEffect_Destroy(circling);
  for (uint32_t n = 0; n < 10; ++n) run.Step();
  SoundEffectModule_Close();
  PreloadModule_Close();
  GameResources_Remove();

  int result = silent ? 1 : 0;
  if (run.headless) {
    if (!wav.empty() && !platform::headless::SaveWav(wav, run.mix)) {
      std::fprintf(stderr, "sounds: %s could not be written\n", wav.c_str());
      result = 1;
    }
    const Measure m = MeasureOf(run.mix);
    std::printf("sounds: headless mix of %zu frames, peak %d\n", run.mix.size() / 2, m.peak);
    return result;
  }
  platform::CloseAudio();
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  if (!sounding) {
    std::printf("sounds: the SDL audio device did not open; only the headless mix is checked\n");
    return result;
  }
  if (compare.empty() || !driver || std::strcmp(driver, "disk") != 0 || !file) return result;
  // The same sounds at the same levels: the disk file's energy and peak
  // within a few per cent of the headless mix's (the steps fall on other
  // frames in real time).
  const Measure disk = MeasureOf(ReadRaw(file, 0));
  const Measure headless = MeasureOf(ReadRaw(compare, 44));
  const double ratio = headless.energy > 0 ? disk.energy / headless.energy : 0;
  std::printf("sounds: disk file energy %.4f of the headless mix's, peak %d against %d\n", ratio, disk.peak,
              headless.peak);
  if (ratio < 0.9 || ratio > 1.1 || std::abs(disk.peak - headless.peak) > headless.peak / 20 + 64) {
    std::printf("sounds: the device's output differs from the headless mix\n");
    result = 1;
  }
  return result;
}
