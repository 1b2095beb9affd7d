#include "FuzzSupport.h"

#include "FuzzFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/core/App.h"
#include "kit/core/Preload.h"
#include "support/TestResources.h"

namespace {

void QuietSink(const char*, Status) {}

struct Setup {
  Setup() {
    setenv("ZOLTARIC_PLATFORM", "headless", 1);
    // The software renderer only: no probe of the GL driver, whose context
    // lives as long as the process.
    setenv("ZOLTARIC_NO_3D", "1", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "zoltaric-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    folderText = folder.string();
    AppDataDirectory = folderText.c_str();
    Status_SetReportSink(QuietSink);
    FuzzFiles_Install();
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::string folderText;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

}  // namespace

const std::filesystem::path& FuzzFolder() { return TheSetup().folder; }

void FuzzWrite(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  TheSetup();
  FuzzFiles_Put(path, data, size);
}

std::string& FuzzHold(const std::filesystem::path& path) {
  TheSetup();
  return FuzzFiles_Hold(path);
}

StatusCode FuzzOpenAndClose(void (*whileOpen)()) {
  TheSetup();
  testresources::Installed types;
  Status s = PreloadModule_Open();
  const StatusCode code = Status_Code(s);
  Status_Release(s);
  if (!code) {
    if (whileOpen) whileOpen();
    PreloadModule_Close();
  }
  if (!testresources::LiveBlocks.empty() || OverlayIndex) std::abort();
  return code;
}
