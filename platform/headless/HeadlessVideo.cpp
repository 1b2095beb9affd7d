#include <mutex>

#include "../common/VideoBackend.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

struct VideoScript {
  std::mutex mutex;
  std::vector<VideoDevice> drivers{DefaultVideoDriver()};
};

VideoScript& Script() {
  static VideoScript* script = new VideoScript;
  return *script;
}

}  // namespace

VideoDevice DefaultVideoDriver() {
  VideoDevice d;
  d.description = "Headless display";
  d.name = "display";
  d.format = PixelFormat::Rgb565;
  d.modes.assign(kOfferedModes, kOfferedModes + kOfferedModeCount);
  d.desktop = {1920, 1080, 16};
  if (GlDeviceOffered()) {
    d.devices = {GlDeviceInfo()};
    d.caps = kDriverCaps3D;
  }
  return d;
}

void SetVideoDrivers(std::vector<VideoDevice> drivers) {
  std::lock_guard guard(Script().mutex);
  Script().drivers = std::move(drivers);
}

void ResetVideoDrivers() { SetVideoDrivers({DefaultVideoDriver()}); }

// Read on the main thread only, while no test changes the script.
const std::vector<VideoDevice>& VideoDevices() { return Script().drivers; }

namespace {
// Headless primaries live in memory only: there is no window to show them in.
void StayWindowed(const DisplayMode&) {}
void Nothing() {}
bool KeepInMemory(Surface&) { return true; }
}  // namespace

const VideoOps kVideoOps{VideoDevices, StayWindowed, Nothing, KeepInMemory, Nothing};

}  // namespace platform::headless
