// Movie pictures: decode (FFV1), scale by the nearest pixel and pack into
// 5-6-5, for a 640 x 480 movie shown at 1:1 and at 1280 x 960.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "MovieWriter.h"
#include "kit/Windows/movie/Movie.h"
#include "platform/Movie.h"
#include "platform/Surface.h"

namespace {

// Writes the movie on the first call and keeps its path in a function-local static, so later calls
// return the same path without encoding again. If the filter leaves out BM_MovieFrame, the call in
// main writes the file just before removing it.
const std::filesystem::path& BenchMovie() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / "zoltaric-bench-movie.avi";
    MovieDescription movie;
    movie.width = 640;
    movie.height = 480;
    movie.frames = 30;
    movie.fps = 15;
    movie.ffv1 = true;
    movie.picture = [](uint32_t n, uint8_t* bgr, uint32_t stride) {
      for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
          // Rows lie stride bytes apart, with three bytes a pixel. The casts wrap at 256: for x =
          // 300 and n = 2 the first byte is 314 - 256 = 58. Since n enters all three bytes,
          // successive pictures differ.
          uint8_t* q = bgr + y * stride + x * 3;
          q[0] = uint8_t(x + n * 7), q[1] = uint8_t(y * 3 + n), q[2] = uint8_t((x ^ y) + n * 5);
        }
      }
    };
    WriteMovie(p, movie);
    return p;
  }();
  return path;
}

// Takes a 640 x 480 source whatever the target's size. The pixel pointer and pitch come from Lock,
// so the scaling has to finish before Unlock.
void Scale(const uint8_t* picture, uint32_t stride, platform::Surface& target) {
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  target.Lock(&pixels, &pitch);
  const platform::PixelMasks m = target.Masks();
  Movie_ScaleInto(picture, 640, 480, stride, pixels, pitch, target.Width(), target.Height(), m.red, m.green, m.blue);
  target.Unlock();
}

void BM_MovieFrame(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  platform::MovieFile* movie = nullptr;
  if (platform::MovieOpen(BenchMovie().c_str(), &movie) < 0) {
    state.SkipWithError("cannot open the movie");
    return;
  }
  platform::Surface target(w, h, platform::PixelFormat::Rgb565);
  for (auto _ : state) {
    const uint8_t* picture = nullptr;
    uint32_t stride = 0;
    // A negative result is taken as the end of the movie. Rewinding and fetching the first picture
    // again happen with the clock stopped, so that iteration times the failed call and the
    // scaling, but no successful decode.
    if (platform::MovieNextFrame(movie, &picture, &stride) < 0) {
      state.PauseTiming();
      platform::MovieRewind(movie);
      platform::MovieNextFrame(movie, &picture, &stride);
      state.ResumeTiming();
    }
    Scale(picture, stride, target);
    benchmark::DoNotOptimize(picture);
  }
  platform::MovieClose(movie);
}
BENCHMARK(BM_MovieFrame)->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMillisecond);

// The scaling and packing alone.
void BM_MovieScale(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  // Four bytes a pixel, matching the stride of 640 * 4 = 2560 passed below.
  std::vector<uint8_t> picture(640 * 480 * 4, 0x5A);
  platform::Surface target(w, h, platform::PixelFormat::Rgb565);
  for (auto _ : state) Scale(picture.data(), 640 * 4, target);
}
BENCHMARK(BM_MovieScale)->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark runs, replacing a value already in the environment.
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove(BenchMovie());
  return 0;
}
