/*
 * Plays named force effects on the first haptic device. ForceFeedback_Init opens one project file,
 * chosen from the device's kind, axes and name, and creates its effects into a table indexed by
 * id; calls that take an id look it up there and do nothing when the slot is empty. Slots 0 and 1
 * are started during set-up and left running, and ForceFeedback_SetSpring changes such an effect's
 * centre and strength in place. Device, project, table and spring scale are shared file state, so
 * set-up comes first, and ForceFeedback_Reset returns them all to their starting values.
 */
#include "kit/Windows/ForceFeedback/ForceFeedback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Haptics.h"
#include "platform/UserDirs.h"

// The position is the id: set-up creates Effects[id] from the name at the same index, so moving or
// inserting an entry changes what an id plays. Each string has to match the effect's name inside
// the project files.
const char* const ForceEffectNames[kForceFeedbackEffectCount] = {"XSpring",
                                                                 "YSpring",
                                                                 "TruckMode",
                                                                 "BuggyMode",
                                                                 "HoverMode",
                                                                 "HeliMode",
                                                                 "SkimmerMode",
                                                                 "Damage",
                                                                 "DirectionalDamage",
                                                                 "ProximityDamage",
                                                                 "ExplosionDamage",
                                                                 "SelectNext",
                                                                 "BeamUp",
                                                                 "RoadNoise",
                                                                 "DeathExplosion",
                                                                 "FireBullets",
                                                                 "FireBulletsOverheating",
                                                                 "ReleaseBullets",
                                                                 "FirePlasma",
                                                                 "FireLaser",
                                                                 "ReleaseLaser",
                                                                 "FireFlames",
                                                                 "FireRocket",
                                                                 "FireDetonator",
                                                                 "FireGrenade",
                                                                 "GuiPop"};

double ForceSpringScale = 1.0;

namespace {

using platform::kHapticsUnchanged;

// Set while a project is open on it; a failed open puts it back to null.
constinit platform::HapticDevice* Device0 = nullptr;
constinit platform::HapticDevice* Device1 = nullptr;
constinit platform::HapticProject* Project = nullptr;
constinit const char* ProjectName = nullptr;
// Made from Project, so a slot must not be used once the project is closed; ForceFeedback_Reset
// nulls them all right after closing it.
constinit platform::HapticCompound* Effects[kForceFeedbackEffectCount] = {};
constinit uint32_t ForceAxes = 0;

// An id of 26 or more answers null just like an empty slot, so callers need one test for both.
platform::HapticCompound* Effect(uint32_t id) { return id < kForceFeedbackEffectCount ? Effects[id] : nullptr; }

bool IsWingManForce3D(const std::string& name) {
  return name.find("Logitech WingMan") != std::string::npos && name.find("Force 3D") != std::string::npos;
}

// The order of the tests matters. A wheel or a single-axis device gets the wheel project whatever
// its name is; the two names are tested before the pad kind, so a pad with one of them gets
// ZoltFF.ifr and not ZoltVibro.ifr.
const char* ChooseProject(uint32_t kind, uint32_t axes, const std::string& name) {
  if (kind == platform::kHapticKindWheel || axes == 1) return "ZoltWheel.ifr";
  if (name == "Gravis XTerminator Force") return "ZoltFF.ifr";
  if (IsWingManForce3D(name)) return "ZoltFF.ifr";
  if (kind == platform::kHapticKindPad) return "ZoltVibro.ifr";
  return "ZoltFF.ifr";
}

}  // namespace

// Starts with a reset, so a second call closes the earlier project before opening another. Answers
// 1 once the project is open, even if some named effects could not be created.
int32_t ForceFeedback_Init(uint32_t joystickCount, const void*, uint32_t) {
  ForceFeedback_Reset();
  if (platform::HapticsCreateDevices(joystickCount, platform::kHapticKindJoystick, 0) <= 0) return 0;
  Device0 = platform::HapticsGetDevice(0);
  const std::string name = platform::HapticDeviceProductName(Device0);
  ForceAxes = platform::HapticDeviceForceAxes(Device0);
  // The kind sits in the upper 16 bits of the type; the shift makes it comparable with the
  // kHapticKind constants.
  const uint32_t kind = platform::HapticDeviceType(Device0) >> 16;
  const char* file = ChooseProject(kind, ForceAxes, name);
  if (platform::HapticProjectOpen(file, Device0, &Project) != platform::kOk) {
    Project = nullptr;
    Device0 = nullptr;
    return 0;
  }
  ProjectName = file;
  for (uint32_t id = 0; id < kForceFeedbackEffectCount; ++id) {
    Effects[id] = platform::HapticProjectCreateEffect(Project, ForceEffectNames[id]);
  }
  if (platform::HapticCompound* spring = Effects[0]) {
    if (platform::HapticEffect* first = platform::HapticCompoundContained(spring, 0);
        first && platform::HapticEffectType(first) == platform::kHapticTypeCondition) {
      // A coefficient of 10000 counts as full strength: 5000 gives 0.5, while 12000 would give 1.2
      // and is held at 1.0. It is read here, before ForceFeedback_SetSpring can overwrite the
      // coefficients.
      ForceSpringScale = std::min(1.0, platform::HapticConditionPositiveCoefficientX(first) * 0.0001);
    }
    platform::HapticCompoundStart(spring, platform::kHapticsOwnIterations, 0);
  }
  if (platform::HapticCompound* spring = Effects[1]) {
    // On this device the second spring is destroyed instead of started. Nulling the slot makes
    // later calls with id 1 answer 0 rather than reach a destroyed effect.
    if (IsWingManForce3D(name)) {
      platform::HapticProjectDestroyEffect(Project, spring);
      Effects[1] = nullptr;
    } else {
      platform::HapticCompoundStart(spring, platform::kHapticsOwnIterations, 0);
    }
  }
  if (joystickCount != 1) Device1 = platform::HapticsGetDevice(1);
  return 1;
}

int32_t ForceFeedback_Play(uint32_t id, uint32_t iterations) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  if (iterations != kForceFeedbackDefaultIterations) {
    char line[256];
    // The name lookup is in range because Effect() has already refused ids past the table. The
    // count prints as signed, so 0xFFFFFFFF shows as -1.
    std::snprintf(line, sizeof line, "ITERATIONS = %d\tEFFECT NAME = %s\n", static_cast<int32_t>(iterations),
                  ForceEffectNames[id]);
    platform::AppendDebugLog(line);
  }
  return platform::HapticCompoundStart(effect, iterations, 0) ? 1 : 0;
}

// The direction is changed before the start, so the effect begins already turned. An effect
// without a primitive is still started.
int32_t ForceFeedback_PlayDirectional(uint32_t id, int32_t x, int32_t y, uint32_t iterations) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  if (platform::HapticEffect* first = platform::HapticCompoundContained(effect, 0)) {
    platform::HapticEffectChangeBaseParams(first, x, y, kHapticsUnchanged, kHapticsUnchanged, kHapticsUnchanged,
                                           kHapticsUnchanged, kHapticsUnchanged, true);
  }
  return platform::HapticCompoundStart(effect, iterations == 0 ? kForceFeedbackDefaultIterations : iterations, 0) ? 1
                                                                                                                  : 0;
}

// Answers 1 both for an effect already playing and for a successful start, so the caller cannot
// tell them apart.
int32_t ForceFeedback_PlayIfIdle(uint32_t id) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  const uint32_t count = platform::HapticCompoundCount(effect);
  for (uint32_t i = 0; i < count; ++i) {
    if (platform::HapticEffectStatus(platform::HapticCompoundContained(effect, i)) & 1) return 1;
  }
  return platform::HapticCompoundStart(effect, kForceFeedbackDefaultIterations, 0) ? 1 : 0;
}

int32_t ForceFeedback_Stop(uint32_t id) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  return platform::HapticCompoundStop(effect) ? 1 : 0;
}

// Empty slots are skipped and the results of the stops are not looked at, so the answer is 1 even
// with no project open.
int32_t ForceFeedback_StopAll() {
  for (uint32_t id = 2; id < kForceFeedbackEffectCount; ++id) {
    if (Effects[id]) platform::HapticCompoundStop(Effects[id]);
  }
  return 1;
}

// Answers 1 for an existing effect even when its first primitive is not a condition and nothing
// was changed.
int32_t ForceFeedback_SetSpring(uint32_t id, int32_t strength, int32_t x, int32_t y) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  strength = std::clamp(strength, 0, 100);
  x = std::clamp(x, -10000, 10000);
  y = std::clamp(y, -10000, 10000);
  // Percent becomes 0..10000: strength 50 gives a saturation of 5000, and with a scale of 0.5 a
  // coefficient of 2500. The saturation is not scaled.
  const int32_t saturation = strength * 100;
  const auto coefficient = static_cast<int32_t>(std::lround(saturation * ForceSpringScale));
  platform::HapticEffect* first = platform::HapticCompoundContained(effect, 0);
  if (first && platform::HapticEffectType(first) == platform::kHapticTypeCondition) {
    platform::HapticConditionChangeParams(first, coefficient, coefficient, saturation, saturation, kHapticsUnchanged, x,
                                          y, kHapticsUnchanged, kHapticsUnchanged);
  }
  return 1;
}

// Neither value is clamped here, and the platform call takes them in the opposite order, magnitude
// first.
int32_t ForceFeedback_SetPeriodic(uint32_t id, int32_t period, int32_t magnitude) {
  platform::HapticCompound* effect = Effect(id);
  if (!effect) return 0;
  platform::HapticEffect* first = platform::HapticCompoundContained(effect, 0);
  if (first && platform::HapticEffectType(first) == platform::kHapticTypePeriodic) {
    platform::HapticPeriodicChangeParameters(first, magnitude, period, kHapticsUnchanged, kHapticsUnchanged,
                                             kHapticsUnchanged, kHapticsUnchanged, kHapticsUnchanged, true);
  }
  return 1;
}

platform::HapticCompound* ForceFeedback_Effect(uint32_t id) { return Effect(id); }

const char* ForceFeedback_ProjectName() { return ProjectName; }

// The project is closed before the devices it was opened on are released. With nothing open the
// close is skipped, which lets set-up begin with this call.
void ForceFeedback_Reset() {
  if (Project) platform::HapticProjectClose(Project);
  Project = nullptr;
  ProjectName = nullptr;
  std::fill(std::begin(Effects), std::end(Effects), nullptr);
  Device0 = Device1 = nullptr;
  ForceAxes = 0;
  ForceSpringScale = 1.0;
  platform::HapticsReleaseDevices();
}
