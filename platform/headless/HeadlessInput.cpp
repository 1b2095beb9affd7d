// Headless input: keyboards and mice filled from an injected event queue,
// and scripted joysticks. Every step a device thread takes can be told to
// fail.
#include <array>
#include <deque>
#include <mutex>

#include "../common/InputBackend.h"
#include "platform/Fault.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

// Keyboard i is instance 0x100 + i and mouse i is 0x200 + i, so the third keyboard is 0x102. The
// two ranges stay apart as long as there are no more than 256 keyboards.
constexpr uint32_t kKeyboardBase = 0x100;
constexpr uint32_t kMouseBase = 0x200;
// The longest a pump waits for the listeners to catch up.
constexpr int64_t kIdleWaitMs = 2000;

// What a, b and c hold depends on the kind: code and down for Key, the three distances for Move,
// index and down for Button, nothing for ReleaseAll.
struct Injected {
  enum Kind { Key, Move, Button, ReleaseAll } kind;
  uint64_t number;
  uint32_t instance;
  int32_t a, b, c;
};

// The mutex guards the queue, the counter and the joysticks, not the sources. nextNumber is shared
// with the window's messages through TakeInjectionNumber, which gives input and messages one
// common order.
struct InputState {
  std::mutex mutex;
  uint64_t nextNumber = 1;
  std::deque<Injected> queue;
  std::array<HeadlessJoystick, 2> joysticks{};
};

InputState& State() {
  static InputState* state = new InputState;
  return *state;
}

// The first use attaches one keyboard and one mouse, so input works without a call to ResetInput
// or SetInputDevices.
InputSources& Sources() {
  static InputSources* sources = [] {
    auto* s = new InputSources;
    s->Attach(kKeyboardBase, InputDeviceType::Keyboard);
    s->Attach(kMouseBase, InputDeviceType::Mouse);
    return s;
  }();
  return *sources;
}

// The number is drawn and the event queued under one lock, so the queue stays in rising order,
// which PumpInputBefore relies on. The number the caller passed is overwritten.
void Inject(Injected e) {
  std::lock_guard guard(State().mutex);
  e.number = State().nextNumber++;
  State().queue.push_back(e);
}

// Each call checks its fault kind first.
Result CreateSystemOp(InputSystem* out) {
  // A nonzero fault code is returned at once, before the sources are touched, so a failed step
  // changes nothing in them.
  if (const Result code = CheckFault(FaultKind::InputCreate)) return code;
  return Sources().CreateSystem(out);
}
void ReleaseSystemOp(InputSystem system) { Sources().ReleaseSystem(system); }
Result EnumOp(InputSystem system, InputDeviceType type, InputEnumCallback callback, void* user) {
  if (const Result code = CheckFault(FaultKind::InputEnum)) return code;
  return Sources().Enum(system, type, callback, user);
}
Result CreateDeviceOp(InputSystem system, uint32_t instance, InputHandle* out) {
  if (const Result code = CheckFault(FaultKind::InputCreateDevice)) return code;
  return Sources().CreateDevice(system, instance, out);
}
Result SetDataFormatOp(InputHandle device, InputFormat format) {
  if (const Result code = CheckFault(FaultKind::InputDataFormat)) return code;
  return Sources().SetDataFormat(device, format);
}
Result SetNotificationOp(InputHandle device, ManualEvent* wake) {
  // Clearing the notification on the way out never fails.
  if (wake) {
    if (const Result code = CheckFault(FaultKind::InputNotification)) return code;
  }
  return Sources().SetNotification(device, wake);
}
Result AcquireOp(InputHandle device) {
  if (const Result code = CheckFault(FaultKind::InputAcquire)) return code;
  return Sources().Acquire(device);
}
Result UnacquireOp(InputHandle device) { return Sources().Unacquire(device); }
Result GetStateOp(InputHandle device, uint32_t size, void* buffer) {
  if (const Result code = CheckFault(FaultKind::InputState)) return code;
  return Sources().GetState(device, size, buffer);
}
Result GetCapsOp(InputHandle device, InputDeviceCaps* caps) {
  if (const Result code = CheckFault(FaultKind::InputCaps)) return code;
  return Sources().GetCaps(device, caps);
}
void ReleaseDeviceOp(InputHandle device) { Sources().ReleaseDevice(device); }

Result QueryJoystickOp(uint32_t unit, JoystickPosition* p) {
  if (const Result code = CheckFault(FaultKind::JoystickPosition)) return code;
  if (unit > 1) return kJoystickBadParams;
  // The caller must fill in size before the call; a wrong size is refused before anything is
  // written.
  if (!p || p->size != sizeof(JoystickPosition)) return kJoystickBadParams;
  std::lock_guard guard(State().mutex);
  const HeadlessJoystick& j = State().joysticks[unit];
  if (!j.attached) return kJoystickUnplugged;
  // Lets the loop copy the six scripted axes into the separately named fields.
  uint32_t* axes[6] = {&p->x, &p->y, &p->z, &p->r, &p->u, &p->v};
  for (int i = 0; i < 6; ++i) *axes[i] = j.axes[i];
  p->buttons = j.buttons;
  p->buttonNumber = 0;
  // Counts the buttons held down, one for each set bit: 0b1011 gives 3.
  for (uint32_t b = j.buttons; b; b >>= 1) p->buttonNumber += b & 1;
  // The same for every query; the pov is not taken from the script.
  p->pov = 0xFFFF;
  return kOk;
}

// The button and axis counts come from the script, the other two values are fixed. Checks run in
// the same order as in QueryJoystickOp, so a scripted fault comes before a bad unit, and that
// before an unplugged joystick.
Result JoystickCapsOp(uint32_t unit, JoystickCaps* caps) {
  if (const Result code = CheckFault(FaultKind::JoystickCaps)) return code;
  if (unit > 1 || !caps) return kJoystickBadParams;
  std::lock_guard guard(State().mutex);
  const HeadlessJoystick& j = State().joysticks[unit];
  if (!j.attached) return kJoystickUnplugged;
  *caps = {j.buttonCount, j.axisCount, 32, 6};
  return kOk;
}

constexpr InputOps kTable{CreateSystemOp,    ReleaseSystemOp, EnumOp,        CreateDeviceOp, SetDataFormatOp,
                          SetNotificationOp, AcquireOp,       UnacquireOp,   GetStateOp,     GetCapsOp,
                          ReleaseDeviceOp,   QueryJoystickOp, JoystickCapsOp};

}  // namespace

const InputOps& InputTable() { return kTable; }

// Draws the next number without queueing input, for a window message that must keep its place
// among the injected events.
uint64_t TakeInjectionNumber() {
  std::lock_guard guard(State().mutex);
  return State().nextNumber++;
}

// Delivers the queued input that was injected before the given number. With a key at 1, a message
// at 2 and a key at 3, a pump before 2 delivers the first key and leaves the other.
void PumpInputBefore(uint64_t number) {
  bool pumped = false;
  for (;;) {
    Injected e;
    {
      // The lock covers only taking the event off the queue; the sources are called without it.
      std::lock_guard guard(State().mutex);
      // The queue is in rising order, so the first event that is too late ends the pump.
      if (State().queue.empty() || State().queue.front().number >= number) break;
      e = State().queue.front();
      State().queue.pop_front();
    }
    pumped = true;
    switch (e.kind) {
      case Injected::Key:
        Sources().SetKey(e.instance, static_cast<uint8_t>(e.a), e.b != 0);
        break;
      case Injected::Move:
        Sources().MoveMouse(e.instance, e.a, e.b, e.c);
        break;
      case Injected::Button:
        Sources().SetMouseButton(e.instance, e.a, e.b != 0);
        break;
      case Injected::ReleaseAll:
        Sources().ReleaseAll();
        break;
    }
  }
  // What was pumped reaches the listeners before the pass goes on, so a
  // scripted run gives the same frames every time.
  if (pumped) Sources().WaitIdle(kIdleWaitMs);
}

void SetKey(uint8_t code, bool down) { SetKeyOn(0, code, down); }
// keyboard counts from 0 and is added to the instance base. Nothing reaches the sources until a
// pump, from PeekMessage or DeliverInput.
void SetKeyOn(uint32_t keyboard, uint8_t code, bool down) {
  Inject({Injected::Key, 0, kKeyboardBase + keyboard, code, down ? 1 : 0, 0});
}
void ReleaseAllKeys() { Inject({Injected::ReleaseAll, 0, 0, 0, 0, 0}); }
// Movement and buttons go to the first mouse only.
void MoveMouse(int32_t dx, int32_t dy, int32_t dz) { Inject({Injected::Move, 0, kMouseBase, dx, dy, dz}); }
void SetMouseButton(int index, bool down) { Inject({Injected::Button, 0, kMouseBase, index, down ? 1 : 0, 0}); }

// No number drawn in practice reaches the maximum, so this empties the queue.
void DeliverInput() { PumpInputBefore(UINT64_MAX); }

void SetInputDevices(uint32_t keyboards, uint32_t mice, uint32_t mouseButtons, uint32_t mouseAxes) {
  // The old devices go first, so the new set replaces them and reuses the same instance numbers
  // from the base up.
  Sources().DetachAll();
  for (uint32_t i = 0; i < keyboards; ++i) Sources().Attach(kKeyboardBase + i, InputDeviceType::Keyboard);
  for (uint32_t i = 0; i < mice; ++i) Sources().Attach(kMouseBase + i, InputDeviceType::Mouse, mouseButtons, mouseAxes);
}

void ResetInput() {
  {
    // The lock ends with this block, before the devices are attached again. nextNumber keeps
    // counting, so later input still sorts after window messages that are already queued.
    std::lock_guard guard(State().mutex);
    State().queue.clear();
    State().joysticks = {};
  }
  SetInputDevices(1, 1);
}

void SetJoystick(uint32_t unit, const HeadlessJoystick& joystick) {
  // There are two joysticks; a script for another unit is dropped silently.
  if (unit > 1) return;
  std::lock_guard guard(State().mutex);
  State().joysticks[unit] = joystick;
}

}  // namespace platform::headless
