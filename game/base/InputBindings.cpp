/*
 * Connects the input devices present to the game's controls. InputBindings_Build walks the device
 * list, makes a listener for a type when a table first needs it, and creates the bindings on that
 * listener; InputBindings_Attach then hands a set to a control map. Listeners are shared by all
 * sets and outlive them until InputBindings_DestroyListeners. Opening the module constructs the
 * twelve game controls and the default set, and the idle counts read those controls, so they give
 * 0 while the module is closed.
 */
#include "game/base/InputBindings.h"

#include <memory>
#include <new>

#include "game/base/DrawContext.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/core/InputDevice.h"

// A slot stays null until a set is built with entries for its type and a matching device is
// present.
constinit DeviceListener* DeviceListeners[kInputDeviceTypes] = {};
// In 1.31 fixed point this start value is one half.
constinit int32_t InputSensitivity = 0x40000000;

namespace {

// Button 31 of the device drives its game control; a device that cannot be
// read reports exactly that button.
constexpr ButtonBindingEntry IdleEntries(int type) {
  return {&GameControlDescriptors[type], {{31, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}};
}
constinit const ButtonBindingEntry MouseIdle[2] = {IdleEntries(1), {}};
constinit const ButtonBindingEntry Type6Idle[2] = {IdleEntries(6), {}};
constinit const ButtonBindingEntry Type7Idle[2] = {IdleEntries(7), {}};
constinit const ButtonBindingEntry Type8Idle[2] = {IdleEntries(8), {}};
constinit const ButtonBindingEntry Type9Idle[2] = {IdleEntries(9), {}};

// Raw storage lets the controls be constructed when the module opens and destroyed when it closes,
// instead of during static initialisation. GameControl may be used only while GameControlsMade is
// true.
alignas(ControlRef) unsigned char GameControlStorage[kInputDeviceTypes][sizeof(ControlRef)];
bool GameControlsMade = false;

ControlRef* GameControl(int t) { return std::launder(reinterpret_cast<ControlRef*>(GameControlStorage[t])); }

void ApplyAxisParams(uint32_t type) {
  DeviceListener* listener = DeviceListeners[type];
  if (!listener) return;
  // AxisOffsets holds eight values per type, so axes past the eighth are left alone. Axis 3 of
  // type 2 reads entry 2 * 8 + 3 = 19, which is -32768. A listener without a device has no axes to
  // set.
  const uint32_t axes = listener->device ? std::min<uint32_t>(listener->device->axisCount, 8) : 0;
  for (uint32_t i = 0; i < axes; ++i) {
    listener->SetAxisParams(i, {AxisOffsets[type * 8 + i], InputSensitivity, 2});
  }
}

DeviceListener* ListenerFor(InputDevice* device) {
  const uint32_t t = device->type;
  // An existing listener is reused whatever device is passed. The allocation can fail, so callers
  // must test the result for null; ApplyAxisParams accepts an empty slot.
  if (!DeviceListeners[t]) DeviceListeners[t] = new (std::nothrow) DeviceListener(device);
  ApplyAxisParams(t);
  return DeviceListeners[t];
}

int32_t CountIdleOver(std::initializer_list<uint32_t> types) {
  int32_t count = 0;
  for (uint32_t t : types) {
    // The flag is tested before GameControl, since the storage holds no objects before the module
    // opens or after it closes.
    if (DeviceListeners[t] && GameControlsMade && !GameControl(static_cast<int>(t))->IsPressed()) ++count;
  }
  return count;
}

Status InputBindings_Init() {
  for (int t = 0; t < kInputDeviceTypes; ++t) new (GameControlStorage[t]) ControlRef(&GameControlDescriptors[t], 0);
  GameControlsMade = true;
  InputBindings_Build(&DefaultBindingSet, DefaultBindingTable, 0);
  InsetViewTemplate_Complete();
  return nullptr;
}

void InputBindings_Shutdown() {
  // The default bindings go first, then the controls. The set is emptied because
  // InputBindings_Release leaves the deleted pointers in it. The listeners are not touched here.
  InputBindings_Release(&DefaultBindingSet);
  DefaultBindingSet = {};
  for (int t = 0; t < kInputDeviceTypes; ++t) GameControl(t)->~ControlRef();
  GameControlsMade = false;
}

}  // namespace

// Joystick axes read 0 to 65535 and types 8 and 9 read 0 to 255: both are
// centred on 0.
constinit const int32_t AxisOffsets[kInputDeviceTypes * 8] = {
    0,      0,      0,      0,      0,      0,      0,      0,      0,    0,    0,    0,    0,    0,    0,    0,
    -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, 0,    0,    0,    0,    0,    0,    0,    0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,    0,    0,    0,    0,    0,    0,    0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,    0,    0,    0,    0,    0,    0,    0,
    -128,   -128,   -128,   -128,   -128,   -128,   -128,   -128,   -128, -128, -128, -128, -128, -128, -128, -128,
    0,      0,      0,      0,      0,      0,      0,      0,      0,    0,    0,    0,    0,    0,    0,    0,
};

// The entries hold no data of their own; IdleEntries and the ControlRef of the same type both take
// the address of entry t.
constinit const ControlDescriptor GameControlDescriptors[kInputDeviceTypes] = {};

// Types 1 and 6 to 9 have button entries and no type has axis entries, so the default set holds at
// most five ButtonBindings.
constinit const BindingTable DefaultBindingTable = {
    {nullptr, MouseIdle, nullptr, nullptr, nullptr, nullptr, Type6Idle, Type7Idle, Type8Idle, Type9Idle, nullptr,
     nullptr},
    {},
};

constinit BindingSet DefaultBindingSet = {};

// Overwrites the set without deleting what it held, so a set in use must be released first. An
// absent device or a failed allocation leaves a null entry, which the other functions accept.
Status InputBindings_Build(BindingSet* set, const BindingTable& table, uint32_t owner) {
  *set = {};
  for (InputDevice* device = InputDevice_First(); device; device = device->Next()) {
    // Only the first device of each type is bound.
    if (device->unit != 0 || device->extra[0] != 0 || device->type >= kInputDeviceTypes) continue;
    const uint32_t t = device->type;
    if (table.buttons[t]) {
      // A type with both buttons and axes gets one listener for the two, as the second call finds
      // the slot filled.
      if (DeviceListener* listener = ListenerFor(device)) {
        set->buttons[t] = new (std::nothrow) ButtonBindings(table.buttons[t], owner, listener, nullptr);
      }
    }
    if (table.axes[t]) {
      if (DeviceListener* listener = ListenerFor(device)) {
        set->axes[t] = new (std::nothrow) AxisBindings(table.axes[t], owner, listener);
      }
    }
  }
  return nullptr;
}

void InputBindings_Attach(ControlMap* map, const BindingSet& set) {
  for (ButtonBindings* bindings : set.buttons) {
    if (bindings) map->AddButtonBindings(bindings);
  }
  for (AxisBindings* bindings : set.axes) {
    if (bindings) map->AddAxisBindings(bindings);
  }
}

// Deletes the bindings but keeps their pointers in the set: clear it or build it again before any
// further use, and do not release it twice.
void InputBindings_Release(BindingSet* set) {
  for (ButtonBindings* bindings : set->buttons) delete bindings;
  for (AxisBindings* bindings : set->axes) delete bindings;
}

Status InputBindings_SetSensitivity(int32_t scale) {
  // Stored before the loop because ApplyAxisParams reads the global; listeners made later pick it
  // up from there too.
  InputSensitivity = scale;
  for (uint32_t t = 0; t < kInputDeviceTypes; ++t) ApplyAxisParams(t);
  return nullptr;
}

DeviceListener* InputBindings_GetDevice(uint32_t type) {
  return type < kInputDeviceTypes ? DeviceListeners[type] : nullptr;
}

int32_t InputBindings_CountIdle() { return CountIdleOver({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); }

int32_t InputBindings_CountIdleMain() { return CountIdleOver({1, 2, 8, 9}); }

void InputBindings_DestroyListeners() {
  for (DeviceListener*& listener : DeviceListeners) {
    delete listener;
    // Emptied so that a later build makes a new listener instead of using the deleted one.
    listener = nullptr;
  }
}

const ControlRef* InputBindings_GameControl(uint32_t type) {
  // Null for an unknown type and while the module is closed; the pointer is good only until the
  // module closes.
  return GameControlsMade && type < kInputDeviceTypes ? GameControl(static_cast<int>(type)) : nullptr;
}

DEFINE_MODULE(InputBindingsModule, {InputBindings_Init, InputBindings_Shutdown},
              {DisplayModule_Open, DisplayModule_Close}, {DrawListModule_Open, DrawListModule_Close},
              {ControlsModule_Open, ControlsModule_Close}, {KeyboardModule_Open, KeyboardModule_Close})
