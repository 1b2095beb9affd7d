// The game's input bindings: one device listener per device type, the
// player's sensitivity on every axis, binding sets built from the game's
// tables for the devices present, and twelve game controls (one per device
// type) that tell whether a device is idle.
#pragma once

#include <cstdint>

#include "kit/core/ControlMap.h"
#include "kit/core/Controls.h"
#include "kit/core/Module.h"

inline constexpr int kInputDeviceTypes = 12;

// Entry t: the buttons of devices of type t; entry 12 + t: their axes.
struct BindingTable {
  const ButtonBindingEntry* buttons[kInputDeviceTypes];
  const AxisBindingEntry* axes[kInputDeviceTypes];
};

struct BindingSet {
  ButtonBindings* buttons[kInputDeviceTypes];
  AxisBindings* axes[kInputDeviceTypes];
};

extern DeviceListener* DeviceListeners[kInputDeviceTypes];
extern int32_t InputSensitivity;  // 1.31
extern const int32_t AxisOffsets[kInputDeviceTypes * 8];
extern const ControlDescriptor GameControlDescriptors[kInputDeviceTypes];
extern const BindingTable DefaultBindingTable;
extern BindingSet DefaultBindingSet;

Status InputBindings_Build(BindingSet* set, const BindingTable& table, uint32_t owner);
void InputBindings_Attach(ControlMap* map, const BindingSet& set);
void InputBindings_Release(BindingSet* set);
Status InputBindings_SetSensitivity(int32_t scale);
DeviceListener* InputBindings_GetDevice(uint32_t type);
// Device types with a listener whose game control is not pressed: all
// twelve, and 1, 2, 8 and 9 only.
int32_t InputBindings_CountIdle();
int32_t InputBindings_CountIdleMain();
void InputBindings_DestroyListeners();
// The game control of a device type.
const ControlRef* InputBindings_GameControl(uint32_t type);

DECLARE_MODULE(InputBindingsModule);
