// Arbitrary bytes as an effect project: it opens or is refused, and then
// every force-feedback call on every id (and past them) answers without
// harm.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "platform/Headless.h"

namespace {
std::filesystem::path Folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  Folder = std::filesystem::temp_directory_path() / ("zoltaric-fuzz-effects-" + std::to_string(getpid()));
  std::filesystem::create_directories(Folder);
  // The folder goes with the process; the file's empty stand-in lets the
  // name lookup find it without listing the folder (its bytes are held).
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  });
  if (std::FILE* f = std::fopen((Folder / "ZoltFF.ifr").c_str(), "wb")) std::fclose(f);
  setenv("XDG_STATE_HOME", Folder.c_str(), 1);
  std::filesystem::current_path(Folder);
  platform::headless::SetHapticDevices({{"Force Stick", 2, 2}});
  FuzzFiles_Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFiles_Put(Folder / "ZoltFF.ifr", data, size);
  const int32_t open = ForceFeedback_Init(1, nullptr, 0);
  for (uint32_t id = 0; id <= kForceFeedbackEffectCount; ++id) {
    const int32_t played = ForceFeedback_Play(id, kForceFeedbackDefaultIterations) | ForceFeedback_Play(id, 2) |
                           ForceFeedback_PlayDirectional(id, 5000, -5000, 0) | ForceFeedback_PlayIfIdle(id) |
                           ForceFeedback_SetSpring(id, 150, 20000, -20000) | ForceFeedback_SetPeriodic(id, 20, 7000) |
                           ForceFeedback_Stop(id);
    if (!open && played) std::abort();  // without a project nothing plays
  }
  ForceFeedback_StopAll();
  ForceFeedback_Reset();
  platform::headless::TakeHapticCalls();
  std::filesystem::remove(Folder / "zoltaric" / "debug.log");  // what the input said, not kept
  return 0;
}
