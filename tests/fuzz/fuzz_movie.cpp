// Arbitrary bytes as a movie, updated to its end: the open or an update
// raises 0x3D04, or the movie reaches state 2; nothing else.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/movie/Movie.h"
#include "kit/core/Catch.h"
#include "platform/Surface.h"

namespace {
std::filesystem::path Folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  Folder = std::filesystem::temp_directory_path() / ("zoltaric-fuzz-movie-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  // The folder goes with the process; the file's empty stand-in lets the
  // name lookup find it without listing the folder (its bytes are held).
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  });
  if (std::FILE* f = std::fopen((Folder / "Fuzz.avi").c_str(), "wb")) std::fclose(f);
  std::filesystem::current_path(Folder);
  if (Catch_Init() != nullptr) std::abort();
  FuzzFiles_Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t used = Catch_UsedWords();
  FuzzFiles_Put(Folder / "Fuzz.avi", data, size);
  // A small frame: the scaling into it is the target's own work, not the
  // reader's.
  platform::Surface back(32, 24, platform::PixelFormat::Rgb565);
  DDCallsDisplay device;
  DDCalls_InitDisplay(&device, &back);
  Display display(DisplaySettings{32, 24, 0, 16, 0, 0, 1, 0, 0, 0, 0});
  display.device = &device;
  Movie* movie = nullptr;
  uint32_t state = 0;
  // As the title screen does: start, update and close in one guarded block.
  Status s = Catch_Try([&] {
    movie = Movie_Open(&display, "Fuzz.avi", 0, 0, 32, 24);
    Movie_Start(movie);
    for (int i = 0; i < 100000 && Movie_GetState(movie) != kMovieStateEnded; ++i) Movie_Update();
    state = Movie_GetState(movie);
    Movie* closing = movie;
    movie = nullptr;
    Movie_Close(closing);
  });
  // A raise on the way stopped the movie; the close frees it.
  if (movie) {
    if (CurrentMovie) std::abort();
    if (Status closed = Catch_Try([&] { Movie_Close(movie); })) std::abort();
  }
  display.device = nullptr;
  if (s ? Status_Code(s) != kMovieFailed : state != kMovieStateEnded) std::abort();
  Status_Release(s);
  if (CurrentMovie) std::abort();
  if (Catch_UsedWords() != used) std::abort();  // the frame stack is as it was
  return 0;
}
