// The force-feedback front end: devices, projects and compound effects over
// the backend in use, which plays the primitives.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/EffectProject.h"
#include "common/HapticsBackend.h"
#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/Headless.h"
#include "platform/UserDirs.h"

namespace platform {

// One entry of the device list; index is its position there, which a project copies so that it
// needs no pointer to the device.
struct HapticDevice {
  uint32_t index;
  HapticDeviceInfo info;
};

// One primitive of a compound. Its params are a copy of the project entry's, so changes last as
// long as this effect and do not reach effects created later.
struct HapticEffect {
  HapticCompound* owner;
  uint32_t index;
  HapticParams params;
  uint32_t handle = 0;  // 0: never started
};

// A named group of primitives started and stopped together. The effects are held by pointer, so a
// HapticEffect handed out keeps its address while the compound lives.
struct HapticCompound {
  HapticProject* project;
  std::string name;
  uint32_t iterations;
  std::vector<std::unique_ptr<HapticEffect>> effects;
};

// The parsed entries serve as templates; compounds holds what was created from them and owns it,
// so closing the project ends every compound and effect pointer taken from it.
struct HapticProject {
  uint32_t device;
  std::vector<EffectProjectEntry> entries;
  std::vector<std::unique_ptr<HapticCompound>> compounds;
};

namespace {

const HapticsOps& Ops() {
  static const HapticsOps& ops = ActiveBackend() == Backend::Sdl ? sdl::HapticsOpsTable() : headless::HapticsOpsTable();
  return ops;
}

std::vector<std::unique_ptr<HapticDevice>>& Devices() {
  // Allocated and not destroyed at exit, so the list can still be used while other static objects
  // are torn down.
  static auto* devices = new std::vector<std::unique_ptr<HapticDevice>>;
  return *devices;
}

// Lets a caller change some parameters and pass kHapticsUnchanged for the rest.
int32_t Keep(int32_t value, int32_t old) { return value == kHapticsUnchanged ? old : value; }

// Without a handle the change is only stored, and the next start passes it on. A stop keeps the
// handle, so a stopped effect is updated too.
void Push(HapticEffect* effect) {
  if (effect->handle) Ops().update(effect->handle, effect->params);
}

// The timing every effect kind shares and the envelope (unless kept), then the
// playing copy takes the new parameters.
void ChangeTimingAndPush(HapticEffect* effect, int32_t duration, int32_t gain, int32_t startDelay, bool keepEnvelope,
                         const HapticEnvelope& envelope) {
  HapticParams& p = effect->params;
  p.duration = Keep(duration, p.duration);
  p.gain = Keep(gain, p.gain);
  p.startDelay = Keep(startDelay, p.startDelay);
  // Giving an envelope also turns it on; no change call here turns it off again.
  if (!keepEnvelope) {
    p.hasEnvelope = true;
    p.envelope = envelope;
  }
  Push(effect);
}

}  // namespace

// Rebuilds the device list and returns its length, or -1 on an injected fault, which leaves the
// old list as it was. Otherwise every HapticDevice pointer handed out before becomes invalid. The
// last two arguments are ignored.
int32_t HapticsCreateDevices(uint32_t joystickCount, uint32_t, uint32_t) {
  if (CheckFault(FaultKind::HapticsDevices) != kOk) return -1;
  HapticsReleaseDevices();
  auto& devices = Devices();
  uint32_t index = 0;
  for (HapticDeviceInfo& info : Ops().devices(joystickCount)) {
    devices.push_back(std::make_unique<HapticDevice>(HapticDevice{index++, std::move(info)}));
  }
  return static_cast<int32_t>(devices.size());
}

// The pointer is owned by the list and ends with the next HapticsReleaseDevices or successful
// HapticsCreateDevices.
HapticDevice* HapticsGetDevice(uint32_t index) {
  auto& devices = Devices();
  return index < devices.size() ? devices[index].get() : nullptr;
}

std::string HapticDeviceProductName(const HapticDevice* device) { return device ? device->info.productName : ""; }
// The kind sits above the low 16 bits: kind 2 gives 0x20000. No device gives 0.
uint32_t HapticDeviceType(const HapticDevice* device) { return device ? device->info.kind << 16 : 0; }
uint32_t HapticDeviceForceAxes(const HapticDevice* device) { return device ? device->info.forceAxes : 0; }

void HapticsReleaseDevices() {
  // With nothing listed the backend is not called, so a repeated release does nothing.
  if (Devices().empty()) return;
  Devices().clear();
  Ops().releaseDevices();
}

// Reads the whole file, then parses it into a new project. Each failure writes one line with its
// cause to the debug log and returns kFail with *out null; on success the caller owns the project
// and ends it with HapticProjectClose.
Result HapticProjectOpen(const char* file, HapticDevice* device, HapticProject** out) {
  *out = nullptr;
  auto fail = [&](const std::string& why) {
    AppendDebugLog(("Force feedback: " + std::string(file) + ": " + why + "\n").c_str());
    return kFail;
  };
  if (!device) return fail("no device");
  int error = 0;
  std::string mapped;
  WholeRead opened = WholeRead::Failed;
  std::FILE* f = OpenFile(file, "rb", &mapped, &error, kEffectProjectMaxBytes, &opened);
  if (!f)
    return fail("cannot be opened: " + mapped + " (" + WholeReadText(opened, error, kEffectProjectMaxBytes) + ")");
  // One byte more than the limit, so a file that is too long gives a text longer than the limit
  // rather than one cut to fit it.
  std::string text(kEffectProjectMaxBytes + 1, '\0');
  const size_t got = ReadFile(text.data(), text.size(), f, &error);
  std::fclose(f);
  // A short read alone is just the end of the file; it is a failure only when an error was set
  // with it.
  if (got < text.size() && error != 0) return fail(std::string("read error (") + std::strerror(error) + ")");
  text.resize(got);
  auto project = std::make_unique<HapticProject>();
  project->device = device->index;
  std::string why;
  // The unique_ptr still owns the project here, so a parse failure frees it.
  if (!ParseEffectProject(text, &project->entries, &why)) return fail(why);
  *out = project.release();
  return kOk;
}

void HapticProjectClose(HapticProject* project) {
  if (!project) return;
  // The stops come first because they need the handles, which are lost with the effects.
  for (auto& c : project->compounds) HapticCompoundStop(c.get());
  delete project;
}

// Makes a new compound on every call, even for a name already in use; the project keeps it. Null
// for an unknown name, and of two entries with the same name the first is taken.
HapticCompound* HapticProjectCreateEffect(HapticProject* project, const char* name) {
  if (!project || !name) return nullptr;
  for (const EffectProjectEntry& e : project->entries) {
    if (e.name != name) continue;
    auto c = std::make_unique<HapticCompound>();
    c->project = project;
    c->name = e.name;
    c->iterations = e.iterations;
    for (uint32_t i = 0; i < e.primitives.size(); ++i) {
      // The owner pointer stays right after the move below, since that moves the unique_ptr and
      // not the compound it points to.
      c->effects.push_back(std::make_unique<HapticEffect>(HapticEffect{c.get(), i, e.primitives[i]}));
    }
    project->compounds.push_back(std::move(c));
    return project->compounds.back().get();
  }
  return nullptr;
}

void HapticProjectDestroyEffect(HapticProject* project, HapticCompound* compound) {
  if (!project || !compound) return;
  HapticCompoundStop(compound);
  // Matched by address, so other compounds of the same name stay. The compound and its effects are
  // destroyed here.
  std::erase_if(project->compounds, [compound](const auto& c) { return c.get() == compound; });
}

const char* HapticCompoundName(const HapticCompound* compound) { return compound->name.c_str(); }
uint32_t HapticCompoundCount(const HapticCompound* compound) { return static_cast<uint32_t>(compound->effects.size()); }
uint32_t HapticCompoundIterations(const HapticCompound* compound) { return compound->iterations; }

HapticEffect* HapticCompoundContained(HapticCompound* compound, uint32_t index) {
  return compound && index < compound->effects.size() ? compound->effects[index].get() : nullptr;
}

// Starts every primitive, going on after one fails: false can therefore mean that some of them
// play. An injected fault returns before anything is stopped or started. The last argument is
// ignored.
bool HapticCompoundStart(HapticCompound* compound, uint32_t iterations, uint32_t) {
  if (CheckFault(FaultKind::HapticsStart) != kOk) return false;
  const uint32_t n = iterations == kHapticsOwnIterations ? compound->iterations : iterations;
  bool all = true;
  for (auto& effect : compound->effects) {
    // A restart stops the old copy first, because its handle is about to be replaced.
    if (effect->handle) Ops().stop(effect->handle);
    // Primitive 1 of a compound named "Hit" is labelled "Hit/1".
    const std::string label = compound->name + "/" + std::to_string(effect->index);
    uint32_t handle = 0;
    if (Ops().start(compound->project->device, label.c_str(), effect->params, n, &handle) != kOk) {
      all = false;
      // Back to 0, so that later updates, stops and status queries skip this primitive.
      handle = 0;
    }
    effect->handle = handle;
  }
  return all;
}

bool HapticCompoundStop(HapticCompound* compound) {
  if (CheckFault(FaultKind::HapticsStop) != kOk) return false;
  for (auto& effect : compound->effects) {
    // The handle is kept, so the status goes on being asked of the backend, and the next start
    // stops it once more.
    if (effect->handle) Ops().stop(effect->handle);
  }
  return true;
}

uint32_t HapticEffectType(const HapticEffect* effect) { return HapticTypeOf(effect->params.shape); }

// 1 while the backend reports the effect as playing; 0 also covers an effect never started or
// whose start failed.
uint32_t HapticEffectStatus(const HapticEffect* effect) {
  return effect->handle && Ops().playing(effect->handle) ? 1u : 0u;
}

const HapticParams& HapticEffectParams(const HapticEffect* effect) { return effect->params; }

// Works on every kind of effect, unlike the two calls for periodic and condition effects below.
// All fields are set before the single push at the end.
void HapticEffectChangeBaseParams(HapticEffect* effect, int32_t directionX, int32_t directionY, int32_t duration,
                                  int32_t gain, int32_t startDelay, int32_t triggerButton, int32_t triggerRepeat,
                                  bool keepEnvelope, const HapticEnvelope& envelope) {
  HapticParams& p = effect->params;
  p.directionX = Keep(directionX, p.directionX);
  p.directionY = Keep(directionY, p.directionY);
  p.triggerButton = Keep(triggerButton, p.triggerButton);
  p.triggerRepeat = Keep(triggerRepeat, p.triggerRepeat);
  ChangeTimingAndPush(effect, duration, gain, startDelay, keepEnvelope, envelope);
}

void HapticPeriodicChangeParameters(HapticEffect* effect, int32_t magnitude, int32_t period, int32_t offset,
                                    int32_t phase, int32_t duration, int32_t gain, int32_t startDelay,
                                    bool keepEnvelope, const HapticEnvelope& envelope) {
  // For another kind the whole call is dropped, timing and envelope included.
  if (HapticEffectType(effect) != kHapticTypePeriodic) return;
  HapticParams& p = effect->params;
  p.magnitude = Keep(magnitude, p.magnitude);
  p.period = Keep(period, p.period);
  p.offset = Keep(offset, p.offset);
  p.phase = Keep(phase, p.phase);
  ChangeTimingAndPush(effect, duration, gain, startDelay, keepEnvelope, envelope);
}

// 0 is also the answer for an effect that is not a condition.
int32_t HapticConditionPositiveCoefficientX(const HapticEffect* effect) {
  return HapticEffectType(effect) == kHapticTypeCondition ? effect->params.positiveCoefficient : 0;
}

void HapticConditionChangeParams(HapticEffect* effect, int32_t positiveCoefficient, int32_t negativeCoefficient,
                                 int32_t positiveSaturation, int32_t negativeSaturation, int32_t deadBand,
                                 int32_t centreX, int32_t centreY, int32_t duration, int32_t startDelay) {
  if (HapticEffectType(effect) != kHapticTypeCondition) return;
  HapticParams& p = effect->params;
  p.positiveCoefficient = Keep(positiveCoefficient, p.positiveCoefficient);
  p.negativeCoefficient = Keep(negativeCoefficient, p.negativeCoefficient);
  p.positiveSaturation = Keep(positiveSaturation, p.positiveSaturation);
  p.negativeSaturation = Keep(negativeSaturation, p.negativeSaturation);
  p.deadBand = Keep(deadBand, p.deadBand);
  p.centreX = Keep(centreX, p.centreX);
  p.centreY = Keep(centreY, p.centreY);
  p.duration = Keep(duration, p.duration);
  p.startDelay = Keep(startDelay, p.startDelay);
  // Pushes directly, as this call takes neither a gain nor an envelope; both keep their values.
  Push(effect);
}

namespace headless {
// The front end's own list is emptied too, so HapticsGetDevice returns null until devices are
// created again.
void ResetHaptics() {
  HapticsReleaseDevices();
  ClearHaptics();
}
}  // namespace headless

}  // namespace platform
