// SDL input: the one system keyboard and mouse, filled by the event pump,
// and raw SDL joysticks. Raw joysticks, not game controllers: a remapping
// would move the buttons and axes that saved joystick bindings name.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "../common/InputBackend.h"
#include "SdlBackend.h"
#include "SdlKeys.h"
#include "platform/Window.h"

namespace platform::sdl {
namespace {

// Instance numbers: Sources attaches the devices under them, and TranslateInput names the device
// it feeds by them.
constexpr uint32_t kKeyboard = 1;
constexpr uint32_t kMouse = 2;

// A joystick's fixed place. The GUID and the known flag outlive a disconnection, so
// OnJoystickAdded can match the joystick when it returns; the instance id is new after each
// reconnection.
struct Unit {
  SDL_Joystick* joystick = nullptr;  // null while detached
  SDL_JoystickID id = -1;
  SDL_JoystickGUID guid{};
  bool known = false;  // the unit was taken at start
};

struct JoystickUnits {
  std::mutex mutex;  // taken inside SDL's joystick lock
  std::array<Unit, 2> units;
};

// Set last in Start. Until then TranslateInput leaves joystick events alone, as the units are not
// yet filled.
std::atomic<bool> Started{false};

// Built on first use, by whichever thread comes first, and never deleted, so it remains usable
// while the process exits.
InputSources& Sources() {
  static InputSources* sources = [] {
    auto* s = new InputSources;
    s->Attach(kKeyboard, InputDeviceType::Keyboard);
    s->Attach(kMouse, InputDeviceType::Mouse, 4, 3);
    return s;
  }();
  return *sources;
}

// Never deleted, because StopJoysticks runs at exit and still needs the mutex and the units.
JoystickUnits& Units() {
  static JoystickUnits* units = new JoystickUnits;
  return *units;
}

// Units 0 and 1 are the first two joysticks attached when input starts.
void StopJoysticks() {
  // Every user of the units takes SDL's joystick lock first and the mutex second. The reverse
  // order could deadlock against a thread that holds SDL's lock and waits for the mutex.
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    for (Unit& u : Units().units) {
      if (u.joystick) SDL_JoystickClose(u.joystick);
      u.joystick = nullptr;
    }
  }
  SDL_UnlockJoysticks();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// If SDL has no joystick support, the units stay empty and queries answer kJoystickUnplugged.
void StartJoysticks() {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  // Registered only after the subsystem has started, so the quit in StopJoysticks matches an init.
  std::atexit(StopJoysticks);
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    const int count = SDL_NumJoysticks();
    // unit advances only when a joystick opens: if index 0 fails, index 1 becomes unit 0.
    for (int i = 0, unit = 0; i < count && unit < 2; ++i) {
      SDL_Joystick* j = SDL_JoystickOpen(i);
      if (!j) continue;
      Unit& u = Units().units[unit++];
      u.joystick = j;
      u.id = SDL_JoystickInstanceID(j);
      u.guid = SDL_JoystickGetGUID(j);
      u.known = true;
    }
  }
  SDL_UnlockJoysticks();
}

// Concurrent first callers wait here until the sources and joysticks are ready; later calls do
// nothing.
void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sources();
    StartJoysticks();
    Started.store(true);
  });
}

// SDL numbers the middle button before the right one, while here right is 1 and middle is 2. Other
// buttons give -1, which TranslateInput ignores.
int ButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    case SDL_BUTTON_X1:
      return 3;
    default:
      return -1;
  }
}

// A joystick that comes back answers as the unit it was at start.
void OnJoystickAdded(int index) {
  const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    for (Unit& u : Units().units) {
      // Passes over units that were empty at start, are still connected or held another GUID. The
      // GUID does not tell apart two joysticks that share it: if both units wait for the same one,
      // the first to return becomes unit 0.
      if (!u.known || u.joystick || SDL_memcmp(&u.guid, &guid, sizeof guid) != 0) continue;
      // If opening fails the unit stays detached but known, so a later connection can still fill
      // it.
      if (SDL_Joystick* j = SDL_JoystickOpen(index)) {
        u.joystick = j;
        u.id = SDL_JoystickInstanceID(j);
      }
      // One joystick fills one unit, even when both match.
      break;
    }
  }
  SDL_UnlockJoysticks();
}

void OnJoystickRemoved(SDL_JoystickID id) {
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    for (Unit& u : Units().units) {
      // The id outlives the close, so the pointer is checked too; a detached unit is not closed
      // twice.
      if (u.joystick && u.id == id) {
        SDL_JoystickClose(u.joystick);
        u.joystick = nullptr;
      }
    }
  }
  SDL_UnlockJoysticks();
}

// The system and device operations down to ReleaseDeviceOp forward to the one InputSources, which
// TranslateInput fills.
Result CreateSystemOp(InputSystem* out) { return Sources().CreateSystem(out); }
void ReleaseSystemOp(InputSystem system) { Sources().ReleaseSystem(system); }
Result EnumOp(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user) {
  return Sources().Enum(system, type, callback, user);
}
Result CreateDeviceOp(InputSystem system, uint32_t instance, InputHandle* out) {
  return Sources().CreateDevice(system, instance, out);
}
Result SetDataFormatOp(InputHandle device, InputFormat format) { return Sources().SetDataFormat(device, format); }
Result SetNotificationOp(InputHandle device, ManualEvent* wake) { return Sources().SetNotification(device, wake); }
Result AcquireOp(InputHandle device) { return Sources().Acquire(device); }
Result UnacquireOp(InputHandle device) { return Sources().Unacquire(device); }
Result GetStateOp(InputHandle device, uint32_t size, void* buffer) { return Sources().GetState(device, size, buffer); }
Result GetCapsOp(InputHandle device, InputDeviceCaps* caps) { return Sources().GetCaps(device, caps); }
void ReleaseDeviceOp(InputHandle device) { Sources().ReleaseDevice(device); }

// The caller must set size beforehand. The position is written only when the result is kOk.
Result QueryJoystickOp(uint32_t unit, JoystickPosition* p) {
  if (unit > 1 || !p || p->size != sizeof(JoystickPosition)) return kJoystickBadParams;
  Result result = kJoystickUnplugged;
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    SDL_Joystick* j = Units().units[unit].joystick;
    // A joystick can be gone before its removal event has been handled, so the open pointer alone
    // does not prove it is there.
    if (j && SDL_JoystickGetAttached(j)) {
      uint32_t* axes[6] = {&p->x, &p->y, &p->z, &p->r, &p->u, &p->v};
      // Moves SDL's -32768..32767 to 0..65535, with the centre at 32768. An axis the joystick
      // lacks reads as 0 from SDL and so as centred.
      for (int i = 0; i < 6; ++i) *axes[i] = static_cast<uint32_t>(SDL_JoystickGetAxis(j, i) + 32768);
      const int count = SDL_JoystickNumButtons(j);
      p->buttons = 0;
      p->buttonNumber = 0;
      // The mask has 32 bits, so later buttons are left out. With buttons 0 and 3 held, buttons is
      // 9 and buttonNumber is 2.
      for (int b = 0; b < count && b < 32; ++b) {
        if (SDL_JoystickGetButton(j, b)) {
          p->buttons |= 1u << b;
          ++p->buttonNumber;
        }
      }
      p->pov = 0xFFFF;  // no hats
      result = kOk;
    }
  }
  SDL_UnlockJoysticks();
  return result;
}

// Gives the joystick's real button and axis counts, then 32 and 6, the most that QueryJoystickOp
// reports. A joystick with 33 buttons therefore answers 33 and 32.
Result JoystickCapsOp(uint32_t unit, JoystickCaps* caps) {
  if (unit > 1 || !caps) return kJoystickBadParams;
  Result result = kJoystickUnplugged;
  SDL_LockJoysticks();
  {
    std::lock_guard guard(Units().mutex);
    SDL_Joystick* j = Units().units[unit].joystick;
    if (j && SDL_JoystickGetAttached(j)) {
      *caps = {static_cast<uint32_t>(SDL_JoystickNumButtons(j)), static_cast<uint32_t>(SDL_JoystickNumAxes(j)), 32, 6};
      result = kOk;
    }
  }
  SDL_UnlockJoysticks();
  return result;
}

// Filled by position, so the order must follow the fields of InputOps.
constexpr InputOps kTable{CreateSystemOp,    ReleaseSystemOp, EnumOp,        CreateDeviceOp, SetDataFormatOp,
                          SetNotificationOp, AcquireOp,       UnacquireOp,   GetStateOp,     GetCapsOp,
                          ReleaseDeviceOp,   QueryJoystickOp, JoystickCapsOp};

}  // namespace

// Getting the table is what starts input; the first call opens the joysticks.
const InputOps& InputTable() {
  Start();
  return kTable;
}

// True means the event is of a kind handled here, even if it changed nothing, such as a key
// without a code. False leaves it to the caller.
bool TranslateInput(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint8_t code = KeyCodeFromSdlScancode(e.key.keysym.scancode);
      // Repeats of a held key are dropped, so one press makes one change.
      if (code != 0 && !e.key.repeat) Sources().SetKey(kKeyboard, code, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_MOUSEMOTION:
      Sources().MoveMouse(kMouse, e.motion.xrel, e.motion.yrel, 0);
      return true;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports the opposite sign, so it is turned back. Two steps down then give
      // -2 and are passed on as -240.
      const int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      Sources().MoveMouse(kMouse, 0, 0, y * 120);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int i = ButtonIndex(e.button.button);
      if (i >= 0) Sources().SetMouseButton(kMouse, i, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_JOYDEVICEADDED:
      // For this event which is a device index; for a removal it is an instance id, hence the
      // different parameters of the two handlers.
      if (Started.load()) OnJoystickAdded(e.jdevice.which);
      return true;
    case SDL_JOYDEVICEREMOVED:
      if (Started.load()) OnJoystickRemoved(e.jdevice.which);
      return true;
    default:
      return false;
  }
}

namespace {
SDL_Joystick* Virtual = nullptr;
int VirtualIndex = -1;
}  // namespace

bool AttachVirtualJoystick() {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // Six axes fill every axis QueryJoystickOp reads, and 33 buttons go one past its mask.
  VirtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 33, 0);
  if (VirtualIndex < 0) return false;
  Virtual = SDL_JoystickOpen(VirtualIndex);
  return Virtual != nullptr;
}

// axes must hold six values, and bit b of buttons is button b. Without an open virtual joystick
// the call does nothing.
void SetVirtualJoystick(const int16_t axes[6], uint64_t buttons) {
  if (!Virtual) return;
  for (int i = 0; i < 6; ++i) SDL_JoystickSetVirtualAxis(Virtual, i, axes[i]);
  for (int b = 0; b < 33; ++b)
    SDL_JoystickSetVirtualButton(Virtual, b, (buttons >> b) & 1 ? SDL_PRESSED : SDL_RELEASED);
  // The values set above only become the joystick's readable state with an update.
  SDL_JoystickUpdate();
}

void DetachVirtualJoystick() {
  if (!Virtual) return;
  // Read before the close, which ends the pointer. The device index is then looked up afresh,
  // since indices shift as joysticks come and go.
  const SDL_JoystickID id = SDL_JoystickInstanceID(Virtual);
  SDL_JoystickClose(Virtual);
  Virtual = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
}

// Empties SDL's whole queue; events that TranslateInput does not handle are dropped.
void PumpInputEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) TranslateInput(e);
}

void SetRelativeMouse(bool relative) { SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE); }

}  // namespace platform::sdl
