#include "FuzzSupport.h"

#include "FuzzFiles.h"

#include <cstdio>
#include <cstdlib>
#include <set>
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

// An empty stand-in on the disk for each file held: the name lookup, which
// ignores case, finds it at once instead of listing its folder at every
// open. Its bytes are the held ones.
void StandIn(const std::filesystem::path& path) {
  static std::set<std::string>* made = new std::set<std::string>;
  if (!made->insert(path.string()).second) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (std::filesystem::exists(path, ec)) return;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

}  // namespace

const std::filesystem::path& FuzzFolder() { return TheSetup().folder; }

void FuzzWrite(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  TheSetup();
  StandIn(path);
  FuzzFiles_Put(path, data, size);
}

std::string& FuzzHold(const std::filesystem::path& path) {
  TheSetup();
  StandIn(path);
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
