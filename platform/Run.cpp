#include "platform/Run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/AudioBackend.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/NetProvider.h"
#include "platform/Platform.h"
#include "platform/Screenshot.h"
#include "platform/Surface.h"
#include "platform/UserDirs.h"
#include "platform/Video.h"
#include "platform/WindowShape.h"

namespace platform {
namespace {

constexpr uint64_t kStallMs = 10000;
// Where every reproducible run's clock starts.
constexpr uint64_t kUnattendedStartMs = 1;

std::atomic<uint64_t> Presented{0};
std::atomic<uint64_t> LastPresentMs{0};
constinit bool HandDriven = false;
// An unattended headless run over the real network goes by the real clock
// and takes a step's time for each pass: its peers' keep-alives, timeouts
// and session lists run in real time, and a hand clock racing ahead (or a
// loop of the transport's own waiting on it) would lose them. Such a run is
// not reproducible. NextPassMs is when the next pass may begin.
constinit bool RealTimePaced = false;
constinit uint64_t NextPassMs = 0;
// Bytes read while loading that have not yet made up a millisecond.
constinit uint64_t LoadReadBytes = 0;
constexpr uint64_t kBytesPerMs = 4000;
std::atomic<void (*)()> PresentedListener{nullptr};
// A reproducible run's sound, pulled one step of its clock at a time, for
// the file ZOLTARIC_MIX names; at most kMixMostMs of it.
constexpr uint64_t kMixMostMs = 5 * 60 * 1000;
std::vector<int16_t>& Mix() {
  static auto* mix = new std::vector<int16_t>;
  return *mix;
}
// As a screenshot's, a relative name lands in the user's data folder.
std::string MixPath() {
  const char* v = std::getenv("ZOLTARIC_MIX");
  if (!v || !v[0]) return {};
  const std::filesystem::path file(v);
  return (file.is_absolute() ? file : DataDir() / file).string();
}

// The window's client area in the primary's coordinates, or all of it.
Rect ShownArea(const Surface& primary) {
  const Rect whole{0, 0, static_cast<int32_t>(primary.Width()), static_cast<int32_t>(primary.Height())};
  const Clipper* clipper = primary.GetClipper();
  if (!clipper || clipper->Window() == 0) return whole;
  Rect client{};
  int32_t x = 0, y = 0;
  if (GetClientRect(clipper->Window(), &client) != kOk || ClientToScreen(clipper->Window(), &x, &y) != kOk) {
    return whole;
  }
  return {client.left + x, client.top + y, client.right + x, client.bottom + y};
}

void FramePresented(const Surface& primary) {
  RecordPresentedFrame(primary, ShownArea(primary));
  Presented.fetch_add(1, std::memory_order_relaxed);
  LastPresentMs.store(MonotonicMilliseconds(), std::memory_order_relaxed);
  if (void (*listener)() = PresentedListener.load()) listener();
}

}  // namespace

uint64_t PresentedFrames() { return Presented.load(std::memory_order_relaxed); }

void HookPresenter(Surface& primary) {
  std::function<void(const Surface&)> backend = primary.Presenter();
  primary.SetPresenter([backend = std::move(backend)](const Surface& surface) {
    FramePresented(surface);
    if (backend) backend(surface);
  });
}

void SetFramePresentedListener(void (*listener)()) { PresentedListener.store(listener); }

namespace {

// The step ZOLTARIC_STEP_MS names, or 0 when it names none from 1 to 1000.
uint32_t StepAsked(const char* v) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v, &end, 10);
  return (end != v && *end == '\0' && errno == 0 && n >= 1 && n <= 1000) ? static_cast<uint32_t>(n) : 0;
}

}  // namespace

uint32_t StepMilliseconds() {
  const char* v = std::getenv("ZOLTARIC_STEP_MS");
  if (!v || !v[0]) return 20;
  const uint32_t step = StepAsked(v);
  return step ? step : 20;
}

bool StepMillisecondsValid(std::string* why) {
  const char* v = std::getenv("ZOLTARIC_STEP_MS");
  if (!v || !v[0] || StepAsked(v) != 0) return true;
  *why = std::string("zoltaric: ZOLTARIC_STEP_MS must be a number of milliseconds from 1 to 1000, not '") + v + "'";
  return false;
}

void BeginRun() {
  Presented.store(0, std::memory_order_relaxed);
  const bool unattendedHeadless = Unattended() && ActiveBackend() == Backend::Headless;
  RealTimePaced = unattendedHeadless && std::string_view(NetProviderName()) == "enet";
  HandDriven = unattendedHeadless && !RealTimePaced;
  NextPassMs = 0;
  LoadReadBytes = 0;
  if (HandDriven) headless::SetManualClock(kUnattendedStartMs);
  Mix().clear();
  // Music is decoded only for a run whose sound someone hears.
  if (HandDriven && !MixPath().empty()) headless::UseMusicFolderDisc(true);
  LastPresentMs.store(MonotonicMilliseconds(), std::memory_order_relaxed);
}

// Waits until a step's real time has gone by since the last pass began. A
// pass that took longer is not made up for by a burst of short ones.
static void PaceInRealTime() {
  const uint64_t now = MonotonicMilliseconds();
  if (NextPassMs > now) {
    std::this_thread::sleep_for(std::chrono::milliseconds(NextPassMs - now));
    NextPassMs += StepMilliseconds();
  } else {
    NextPassMs = now + StepMilliseconds();
  }
}

bool MainLoopPass() {
  if (RealTimePaced) PaceInRealTime();
  if (HandDriven) {
    headless::AdvanceClock(StepMilliseconds());
    std::vector<int16_t>& mix = Mix();
    if (!MixPath().empty() && mix.size() < kMixMostMs * kAudioRate / 1000 * kAudioChannels) {
      const size_t at = mix.size();
      const uint32_t frames = StepMilliseconds() * kAudioRate / 1000;
      mix.resize(at + size_t(frames) * kAudioChannels, 0);
      if (AudioIsOpen()) MixAudioBlock(mix.data() + at, frames);
    }
  }
  if (!Unattended()) return true;
  const uint64_t now = MonotonicMilliseconds();
  const uint64_t last = LastPresentMs.load(std::memory_order_relaxed);
  if (now < last + kStallMs) return true;
  const char* text = "zoltaric: no frame presented for 10 s of the run's clock; the unattended run ends";
  std::fprintf(stderr, "%s\n", text);
  AppendDebugLog(text);
  return false;
}

void AdvanceClockForLoadRead(uint64_t bytes) {
  if (!HandDriven) return;
  LoadReadBytes += bytes;
  const uint64_t ms = LoadReadBytes / kBytesPerMs;
  LoadReadBytes %= kBytesPerMs;
  if (ms) headless::AdvanceClock(ms);
}

void EndRun() {
  if (const std::string path = MixPath(); HandDriven && !path.empty() && !headless::SaveWav(path, Mix())) {
    const std::string text = "zoltaric: the run's sound is not written: cannot write " + path;
    std::fprintf(stderr, "%s\n", text.c_str());
    AppendDebugLog(text.c_str());
  }
  if (HandDriven) headless::ReleaseClock();
  HandDriven = false;
  RealTimePaced = false;
}

}  // namespace platform
