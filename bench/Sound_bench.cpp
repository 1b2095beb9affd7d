// The voice mixer: 24 voices, half looping and half one-shots started again
// as they end, at 11025 to 44100 Hz, panned and attenuated, mixed into
// blocks of the 48000 Hz stereo output. Reported: nanoseconds per voice per
// output frame, and how many times faster than real time the mix runs.
// Then the whole output as the device pulls it: the same voices through
// the output's last stage; and that stage alone under a loud sum, most of
// whose samples lie above full scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Audio.h"
#include "platform/Headless.h"
#include "platform/SoundBuffer.h"

namespace {

constexpr uint32_t kVoices = 24;
constexpr uint32_t kSamples = 22050;  // one second of sample data

struct Voices {
  std::vector<uint32_t> buffers;
  Voices() {
    if (platform::SoundDevice_Create() != platform::kOk) std::abort();
    std::vector<int16_t> tone(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) tone[i] = static_cast<int16_t>(((i * 37) % 200) * 150 - 15000);
    uint32_t source = 0;
    if (platform::SoundBuffer_Create(&source, kSamples * 2) != platform::kOk) std::abort();
    void *p1, *p2;
    uint32_t n1, n2;
    platform::SoundBuffer_Lock(source, 0, kSamples * 2, &p1, &n1, &p2, &n2);
    std::memcpy(p1, tone.data(), n1);
    platform::SoundBuffer_Unlock(source, p1, n1, p2, n2);
    buffers.push_back(source);
    for (uint32_t v = 1; v < kVoices; ++v) {
      uint32_t b = 0;
      platform::SoundBuffer_Duplicate(source, &b);
      buffers.push_back(b);
    }
    for (uint32_t v = 0; v < kVoices; ++v) {
      platform::SoundBuffer_SetFrequency(buffers[v], 11025 + (44100 - 11025) * v / (kVoices - 1));
      platform::SoundBuffer_SetPan(buffers[v], static_cast<int32_t>(v * 800) - 9200);
      platform::SoundBuffer_SetVolume(buffers[v], -static_cast<int32_t>(v * 100));
      platform::SoundBuffer_Play(buffers[v], v & 1);
    }
  }
  void StopAll() {
    for (uint32_t b : buffers) platform::SoundBuffer_Stop(b);
  }
  void Restart() {
    for (uint32_t v = 0; v < kVoices; v += 2) {
      uint32_t status = 0;
      platform::SoundBuffer_GetStatus(buffers[v], &status);
      if (!(status & platform::kSoundStatusPlaying)) platform::SoundBuffer_Play(buffers[v], 0);
    }
  }
};

Voices& TheVoices() {
  static Voices* voices = new Voices;
  return *voices;
}

void BM_MixVoices(benchmark::State& state) {
  Voices& voices = TheVoices();
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  std::vector<int32_t> mix(size_t(frames) * platform::kAudioChannels);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0);
    platform::SoundBuffer_MixInto(mix.data(), frames);
    benchmark::DoNotOptimize(mix.data());
    state.PauseTiming();
    voices.Restart();
    state.ResumeTiming();
  }
  const double voiceFrames = double(state.iterations()) * frames * kVoices;
  // Time per voice per output frame (printed with its unit, e.g. "3.1ns").
  state.counters["per_voice_frame"] =
      benchmark::Counter(voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Seconds of output mixed per second of CPU.
  state.counters["realtime_factor"] =
      benchmark::Counter(double(state.iterations()) * frames / platform::kAudioRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoices)->Arg(256)->Arg(1024);

// Seconds of output per second of CPU, and the time of one output frame.
void CountOutput(benchmark::State& state, uint32_t frames) {
  const double total = double(state.iterations()) * frames;
  state.counters["per_frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(total / platform::kAudioRate, benchmark::Counter::kIsRate);
}

void BM_PullOutput(benchmark::State& state) {
  Voices& voices = TheVoices();
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    std::vector<int16_t> block = platform::headless::PullAudio(frames);
    benchmark::DoNotOptimize(block.data());
    state.PauseTiming();
    voices.Restart();
    state.ResumeTiming();
  }
  CountOutput(state, frames);
}
BENCHMARK(BM_PullOutput)->Arg(1024);

// A sum swinging between -3 and +3 times full scale.
void AddLoudSum(int32_t* mix, uint32_t frames, void*) {
  for (uint32_t i = 0; i < frames * platform::kAudioChannels; ++i) mix[i] += int32_t((i * 769) % 196608) - 98304;
}

void BM_OutputStage(benchmark::State& state) {
  TheVoices().StopAll();
  const uint32_t source = platform::AddAudioSource(AddLoudSum, nullptr);
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    std::vector<int16_t> block = platform::headless::PullAudio(frames);
    benchmark::DoNotOptimize(block.data());
  }
  platform::RemoveAudioSource(source);
  CountOutput(state, frames);
}
BENCHMARK(BM_OutputStage)->Arg(1024);

}  // namespace

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
