// SDL force feedback: the haptic devices of SDL joysticks. A joystick with
// a haptic device is a force-feedback device (a wheel by SDL's joystick
// type, else a joystick) with SDL's axis count; a joystick with rumble but
// no haptic device is a pad (kind 4, no force axes). Primitives become SDL
// haptic effects; rumble goes through the joystick's rumble. Where the
// device cannot report an effect's status, an effect plays for its
// duration x iterations.
#include <SDL.h>

#include <map>

#include "../common/HapticsBackend.h"
#include "SdlBackend.h"

namespace platform::sdl {
namespace {

// One opened force device. A null haptic marks a pad that can only rumble. ReleaseDevices closes
// both handles.
struct Device {
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;
};

// A started effect, kept from a successful Start until Stop or ReleaseDevices.
struct Effect {
  // Index into Devs, which stays valid because ReleaseDevices clears Effects and Devs together.
  uint32_t device = 0;
  int id = -1;         // SDL's effect id; -1 for rumble
  uint64_t endMs = 0;  // 0: until stopped
  bool stopped = false;
  HapticParams params;
  uint32_t iterations = 1;
};

// Filled in step with the list Enumerate returns, so a position in that list is the device number
// Start takes.
std::vector<Device> Devs;
std::map<uint32_t, Effect> Effects;
// Starts at 1 because Start reports 0 when it fails. ReleaseDevices does not reset it, so a handle
// from before a new enumeration does not come to name a newer effect.
uint32_t NextHandle = 1;

// The range is symmetric: -32768 becomes -32767, so full force is equally strong both ways.
Sint16 Clamp16(int32_t v) { return static_cast<Sint16>(v < -32767 ? -32767 : v > 32767 ? 32767 : v); }
// The effect files' -10000..10000 to SDL's 16-bit levels.
Sint16 Level(int32_t v) { return Clamp16(static_cast<int32_t>(int64_t(v) * 32767 / 10000)); }
// For one-sided values: negative input gives 0 and 10000 or more gives 65535. In between the
// result is cut down, so 5000 gives 32767.
Uint16 ULevel(int32_t v) { return static_cast<Uint16>(v <= 0 ? 0 : v >= 10000 ? 65535 : int64_t(v) * 65535 / 10000); }
// Zero or less means endless, the same rule by which EndOf returns 0.
Uint32 Length(int32_t ms) { return ms <= 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(ms); }

// SDL_HapticEffect is a union, so only the member that belongs to the shape may be filled. Fields
// not set here keep the zeros of the initialiser. Levels are scaled, while times pass through
// unscaled.
SDL_HapticEffect ToSdl(const HapticParams& p) {
  SDL_HapticEffect e{};
  SDL_HapticDirection dir{};
  dir.type = SDL_HAPTIC_CARTESIAN;
  dir.dir[0] = p.directionX;
  dir.dir[1] = p.directionY;
  switch (p.shape) {
    case HapticShape::Spring:
    case HapticShape::Damper:
      e.condition.type = p.shape == HapticShape::Spring ? SDL_HAPTIC_SPRING : SDL_HAPTIC_DAMPER;
      e.condition.length = Length(p.duration);
      e.condition.delay = static_cast<Uint16>(p.startDelay);
      // Both axes get the same saturation, coefficients and dead band; only the centre differs
      // between X and Y.
      for (int axis = 0; axis < 2; ++axis) {
        e.condition.right_sat[axis] = ULevel(p.positiveSaturation);
        e.condition.left_sat[axis] = ULevel(p.negativeSaturation);
        e.condition.right_coeff[axis] = Level(p.positiveCoefficient);
        e.condition.left_coeff[axis] = Level(p.negativeCoefficient);
        e.condition.deadband[axis] = ULevel(p.deadBand);
      }
      e.condition.center[0] = Level(p.centreX);
      e.condition.center[1] = Level(p.centreY);
      break;
    case HapticShape::Sine:
    case HapticShape::Triangle:
    case HapticShape::Sawtooth:
      e.periodic.type = p.shape == HapticShape::Sine       ? SDL_HAPTIC_SINE
                        : p.shape == HapticShape::Triangle ? SDL_HAPTIC_TRIANGLE
                                                           : SDL_HAPTIC_SAWTOOTHUP;
      e.periodic.direction = dir;
      e.periodic.length = Length(p.duration);
      e.periodic.delay = static_cast<Uint16>(p.startDelay);
      e.periodic.period = static_cast<Uint16>(p.period);
      e.periodic.magnitude = Level(p.magnitude);
      e.periodic.offset = Level(p.offset);
      e.periodic.phase = static_cast<Uint16>(p.phase);
      // Without an envelope the attack and fade lengths stay 0, so the effect runs at its plain
      // magnitude throughout.
      if (p.hasEnvelope) {
        e.periodic.attack_length = static_cast<Uint16>(p.envelope.attackTime);
        e.periodic.attack_level = ULevel(p.envelope.attackLevel);
        e.periodic.fade_length = static_cast<Uint16>(p.envelope.fadeTime);
        e.periodic.fade_level = ULevel(p.envelope.fadeLevel);
      }
      break;
    case HapticShape::Ramp:
      e.ramp.type = SDL_HAPTIC_RAMP;
      e.ramp.direction = dir;
      e.ramp.length = Length(p.duration);
      e.ramp.delay = static_cast<Uint16>(p.startDelay);
      e.ramp.start = Level(p.rampStart);
      e.ramp.end = Level(p.rampEnd);
      break;
    case HapticShape::Constant:
    // Start sends rumble to the joystick and not here, so this label matters only when Update
    // passes rumble parameters for an effect that has an SDL id.
    case HapticShape::Rumble:
      e.constant.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction = dir;
      e.constant.length = Length(p.duration);
      e.constant.delay = static_cast<Uint16>(p.startDelay);
      e.constant.level = Level(p.magnitude);
      if (p.hasEnvelope) {
        e.constant.attack_length = static_cast<Uint16>(p.envelope.attackTime);
        e.constant.attack_level = ULevel(p.envelope.attackLevel);
        e.constant.fade_length = static_cast<Uint16>(p.envelope.fadeTime);
        e.constant.fade_level = ULevel(p.envelope.fadeLevel);
      }
      break;
  }
  return e;
}

// The order matters: effects are destroyed while their haptic device is still open, and each
// haptic device is closed before the joystick it was opened from. Afterwards old handles are
// unknown to Stop, Update and Playing.
void ReleaseDevices() {
  for (auto& [handle, e] : Effects) {
    if (e.id >= 0 && e.device < Devs.size() && Devs[e.device].haptic)
      SDL_HapticDestroyEffect(Devs[e.device].haptic, e.id);
  }
  Effects.clear();
  for (Device& d : Devs) {
    if (d.haptic) SDL_HapticClose(d.haptic);
    if (d.joystick) SDL_JoystickClose(d.joystick);
  }
  Devs.clear();
}

// Starts afresh, so earlier device numbers and effect handles end here. joystickCount limits the
// SDL joysticks looked at, not the devices returned: with 2, and no feedback on the first
// joystick, the list holds at most one device.
std::vector<HapticDeviceInfo> Enumerate(uint32_t joystickCount) {
  ReleaseDevices();
  std::vector<HapticDeviceInfo> out;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC) != 0) return out;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count && static_cast<uint32_t>(i) < joystickCount; ++i) {
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (!joystick) continue;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
    HapticDeviceInfo info;
    const char* name = SDL_JoystickName(joystick);
    info.productName = name ? name : "";
    if (haptic) {
      info.kind = SDL_JoystickGetType(joystick) == SDL_JOYSTICK_TYPE_WHEEL ? kHapticKindWheel : kHapticKindJoystick;
      const int axes = SDL_HapticNumAxes(haptic);
      // SDL answers a negative number on failure, which would turn into a huge unsigned count.
      info.forceAxes = axes > 0 ? static_cast<uint32_t>(axes) : 0;
    } else if (SDL_JoystickHasRumble(joystick)) {
      info.kind = kHapticKindPad;
      info.forceAxes = 0;
    } else {
      // A joystick without any feedback is closed and takes no device number, so numbers can
      // differ from SDL's joystick indices.
      SDL_JoystickClose(joystick);
      continue;
    }
    Devs.push_back({joystick, haptic});
    out.push_back(std::move(info));
  }
  return out;
}

// The delay counts once and the duration once per iteration: 100 ms delay, 500 ms duration and 3
// iterations end 1600 ms from now.
uint64_t EndOf(const HapticParams& p, uint32_t iterations) {
  if (p.duration <= 0) return 0;
  return SDL_GetTicks64() + p.startDelay + uint64_t(p.duration) * iterations;
}

// Nothing is recorded until SDL has accepted the effect, so on failure the handle stays 0 and
// Effects is unchanged.
Result Start(uint32_t device, const char*, const HapticParams& params, uint32_t iterations, uint32_t* handle) {
  *handle = 0;
  if (device >= Devs.size()) return kFail;
  Device& d = Devs[device];
  Effect e;
  e.device = device;
  e.params = params;
  e.iterations = iterations;
  // Rumble goes to the joystick even when it has a haptic device. Other shapes need the haptic
  // device and fail on a pad.
  if (params.shape == HapticShape::Rumble || !d.haptic) {
    if (params.shape != HapticShape::Rumble) return kFail;
    // SDL's rumble has no repeat count, so the iterations are joined into one run: 200 ms three
    // times is sent as 600 ms.
    const Uint32 ms = params.duration > 0 ? static_cast<Uint32>(params.duration) * iterations : 0xFFFF;
    if (SDL_JoystickRumble(d.joystick, static_cast<Uint16>(params.low), static_cast<Uint16>(params.high), ms) != 0) {
      return kFail;
    }
  } else {
    SDL_HapticEffect effect = ToSdl(params);
    e.id = SDL_HapticNewEffect(d.haptic, &effect);
    if (e.id < 0 || SDL_HapticRunEffect(d.haptic, e.id, iterations) != 0) {
      // An effect that was created but would not run has to be destroyed here, since no entry will
      // hold its id.
      if (e.id >= 0) SDL_HapticDestroyEffect(d.haptic, e.id);
      return kFail;
    }
  }
  e.endMs = EndOf(params, iterations);
  *handle = NextHandle++;
  Effects[*handle] = e;
  return kOk;
}

// The handle is used up: a second Stop with it returns kFail.
Result Stop(uint32_t handle) {
  const auto it = Effects.find(handle);
  if (it == Effects.end()) return kFail;
  Effect& e = it->second;
  Device& d = Devs[e.device];
  if (e.id >= 0) {
    SDL_HapticStopEffect(d.haptic, e.id);
    SDL_HapticDestroyEffect(d.haptic, e.id);
    e.id = -1;
  } else {
    SDL_JoystickRumble(d.joystick, 0, 0, 0);
  }
  Effects.erase(it);
  return kOk;
}

// Changes the SDL effect in place under the same id. The shape should stay the one it was started
// with, because SDL cannot change the type of an existing effect.
void Update(uint32_t handle, const HapticParams& params) {
  const auto it = Effects.find(handle);
  if (it == Effects.end()) return;
  Effect& e = it->second;
  e.params = params;
  if (e.id >= 0) {
    SDL_HapticEffect effect = ToSdl(params);
    SDL_HapticUpdateEffect(Devs[e.device].haptic, e.id, &effect);
  }
}

bool Playing(uint32_t handle) {
  const auto it = Effects.find(handle);
  if (it == Effects.end()) return false;
  const Effect& e = it->second;
  SDL_Haptic* haptic = Devs[e.device].haptic;
  if (e.id >= 0 && haptic && (SDL_HapticQuery(haptic) & SDL_HAPTIC_STATUS)) {
    // SDL answers -1 on error, which counts as not playing.
    return SDL_HapticGetEffectStatus(haptic, e.id) == 1;
  }
  return e.endMs == 0 || SDL_GetTicks64() < e.endMs;
}

// Filled by position, so the order must follow the fields of HapticsOps.
constexpr HapticsOps Table{Enumerate, ReleaseDevices, Start, Stop, Update, Playing};

}  // namespace

const HapticsOps& HapticsOpsTable() { return Table; }

namespace {
RumbleFelt PadFelt = nullptr;
int PadIndex = -1;
// Having this callback is what gives the virtual pad rumble, so that Enumerate can list it.
// Returning 0 tells SDL that the rumble succeeded.
int PadRumble(void*, Uint16 low, Uint16 high) {
  if (PadFelt) PadFelt(low, high);
  return 0;
}
}  // namespace

// Each success needs one DetachRumblePad, which gives back the subsystem reference taken here. On
// failure the reference is returned at once.
bool AttachRumblePad(RumbleFelt felt) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = 4;
  desc.name = "Virtual Pad";
  desc.Rumble = PadRumble;
  // Set before attaching, so the callback has its target as soon as SDL knows the pad.
  PadFelt = felt;
  PadIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (PadIndex < 0) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return false;
  }
  return true;
}

void DetachRumblePad() {
  // Also true after a failed attach or an earlier detach, so the subsystem is not released twice.
  if (PadIndex < 0) return;
  SDL_JoystickDetachVirtual(PadIndex);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  PadIndex = -1;
  PadFelt = nullptr;
}

}  // namespace platform::sdl
