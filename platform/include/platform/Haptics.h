// Force-feedback devices, effect projects and effects, with the calls the
// force-feedback module makes. A project file holds named compound effects,
// each a list of primitive effects (format: EffectProject.h). Number
// parameters of the change calls take kHapticsUnchanged to keep a value; a
// kept envelope is a flag. An iteration count of kHapticsOwnIterations
// starts a compound effect with the count its project gives.
//
// sdl: SDL haptics on SDL joysticks (rumble-only pads through the
// joystick's rumble). headless: a recording device (Headless.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

inline constexpr int32_t kHapticsUnchanged = INT32_MIN;
inline constexpr uint32_t kHapticsOwnIterations = 0x80000000u;

// The types contained effects report.
inline constexpr uint32_t kHapticTypeConstant = 1;
inline constexpr uint32_t kHapticTypeRamp = 2;
inline constexpr uint32_t kHapticTypePeriodic = 3;
inline constexpr uint32_t kHapticTypeCondition = 4;
inline constexpr uint32_t kHapticTypeRumble = 5;

// Device kinds (bits 16-31 of a device's type).
inline constexpr uint32_t kHapticKindJoystick = 2;
inline constexpr uint32_t kHapticKindWheel = 3;
inline constexpr uint32_t kHapticKindPad = 4;

enum class HapticShape : uint32_t { Spring, Damper, Sine, Triangle, Sawtooth, Constant, Ramp, Rumble };

struct HapticEnvelope {
  int32_t attackLevel = 0, attackTime = 0, fadeLevel = 0, fadeTime = 0;  // 0..10000, ms
};

// One primitive effect's parameters. Magnitudes and coefficients run
// -10000..10000, saturations 0..10000, times in milliseconds (a duration of
// 0 plays until stopped), directions as an (x, y) vector.
struct HapticParams {
  HapticShape shape = HapticShape::Constant;
  int32_t directionX = 0, directionY = 0;
  int32_t duration = 0, gain = 10000, startDelay = 0, triggerButton = -1, triggerRepeat = 0, samplePeriod = 0;
  // periodic
  int32_t magnitude = 0, period = 0, offset = 0, phase = 0;
  // condition
  int32_t positiveCoefficient = 0, negativeCoefficient = 0, positiveSaturation = 0, negativeSaturation = 0;
  int32_t deadBand = 0, centreX = 0, centreY = 0;
  // ramp
  int32_t rampStart = 0, rampEnd = 0;
  // rumble, 0..65535
  int32_t low = 0, high = 0;
  bool hasEnvelope = false;
  HapticEnvelope envelope;
};

uint32_t HapticTypeOf(HapticShape shape);

struct HapticDevice;
struct HapticProject;
struct HapticCompound;
struct HapticEffect;

// Enumerates the force-feedback devices of the first `joystickCount`
// joysticks (kind 2, preference 0 as the module asks); the count found, 0
// or less when none (fault HapticsDevices: -1).
int32_t HapticsCreateDevices(uint32_t joystickCount, uint32_t kind, uint32_t preference);
HapticDevice* HapticsGetDevice(uint32_t index);  // null past the count
std::string HapticDeviceProductName(const HapticDevice* device);
uint32_t HapticDeviceType(const HapticDevice* device);  // kind << 16
uint32_t HapticDeviceForceAxes(const HapticDevice* device);
void HapticsReleaseDevices();

// Reads a project file (by the kit's path rules) for a device; null with a
// code when it is missing or malformed. The line that says why goes to
// debug.log.
Result HapticProjectOpen(const char* file, HapticDevice* device, HapticProject** out);
void HapticProjectClose(HapticProject* project);
// Null when the project has no compound effect of that name.
HapticCompound* HapticProjectCreateEffect(HapticProject* project, const char* name);
void HapticProjectDestroyEffect(HapticProject* project, HapticCompound* compound);

const char* HapticCompoundName(const HapticCompound* compound);
uint32_t HapticCompoundCount(const HapticCompound* compound);
HapticEffect* HapticCompoundContained(HapticCompound* compound, uint32_t index);  // null past the count
// Starts every contained effect; false when the device refused one.
bool HapticCompoundStart(HapticCompound* compound, uint32_t iterations, uint32_t flags);
bool HapticCompoundStop(HapticCompound* compound);
uint32_t HapticCompoundIterations(const HapticCompound* compound);  // the project's count

uint32_t HapticEffectType(const HapticEffect* effect);
uint32_t HapticEffectStatus(const HapticEffect* effect);  // bit 0: playing
const HapticParams& HapticEffectParams(const HapticEffect* effect);
void HapticEffectChangeBaseParams(HapticEffect* effect, int32_t directionX, int32_t directionY, int32_t duration,
                                  int32_t gain, int32_t startDelay, int32_t triggerButton, int32_t triggerRepeat,
                                  bool keepEnvelope, const HapticEnvelope& envelope = {});
// Periodic effects only.
void HapticPeriodicChangeParameters(HapticEffect* effect, int32_t magnitude, int32_t period, int32_t offset,
                                    int32_t phase, int32_t duration, int32_t gain, int32_t startDelay,
                                    bool keepEnvelope, const HapticEnvelope& envelope = {});
// Condition effects only.
int32_t HapticConditionPositiveCoefficientX(const HapticEffect* effect);
void HapticConditionChangeParams(HapticEffect* effect, int32_t positiveCoefficient, int32_t negativeCoefficient,
                                 int32_t positiveSaturation, int32_t negativeSaturation, int32_t deadBand,
                                 int32_t centreX, int32_t centreY, int32_t duration, int32_t startDelay);

}  // namespace platform
