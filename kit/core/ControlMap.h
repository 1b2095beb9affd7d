// Control maps: bindings turn device states into control events. A
// DeviceListener sits on one device; ButtonBindings map combinations of
// button codes (with codes that must not be held) to button controls, and
// AxisBindings map scaled axis values to repeat controls. Each screen owns a
// ControlMap listing the binding sets it wants; reports are applied only
// through the one active map.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/core/Controls.h"
#include "kit/core/InputDevice.h"

struct AxisParams {
  int32_t offset;
  int32_t scale;  // 1.31
  int32_t multiplier;
};

// t = (x + o) * m in 32 bits (wrapping), then (t * s) >> 31 kept to 32 bits.
int32_t ControlMap_ScaleValue(int32_t x, const AxisParams& params);

class DeviceListener {
 public:
  // Default parameters {0, 0x40000000, 2}, then attaches to the device, which
  // delivers its current state at once.
  explicit DeviceListener(InputDevice* device);
  virtual ~DeviceListener();  // detaches
  DeviceListener(const DeviceListener&) = delete;
  DeviceListener& operator=(const DeviceListener&) = delete;

  void SetAxisParams(uint32_t axis, const AxisParams& params);
  // Called by the device for every new state, on the feeding thread, with
  // ControlsMutex() held.
  virtual void OnDeviceState(const DeviceState& state);

  InputDevice* device;
  AxisParams axisParams[8];
};

// Static data of the game; arrays end with an entry whose descriptor is null.
struct ButtonBindingEntry {
  const ControlDescriptor* descriptor;
  uint8_t required[2][4];  // per device; a 0 ends the list early
  uint8_t excluded[2][4];
};

struct AxisBindingEntry {
  const ControlDescriptor* descriptor;
  uint32_t axis;   // 0..7
  uint32_t flags;  // bit 0: relative
  int32_t offset;
  int32_t scale;  // 1.31
  int32_t multiplier;
};

inline constexpr uint32_t kAxisRelative = 1u << 0;

class ButtonBindings {
 public:
  // Either listener may be null: that device counts as satisfied.
  ButtonBindings(const ButtonBindingEntry* entries, uint32_t owner, DeviceListener* listener0,
                 DeviceListener* listener1);
  ~ButtonBindings();
  ButtonBindings(const ButtonBindings&) = delete;
  ButtonBindings& operator=(const ButtonBindings&) = delete;

  // Caller holds ControlsMutex().
  void OnDeviceState(const DeviceListener* listener, const uint32_t bits[8], ControlEventStamp& stamp);
  void Recompute(uint32_t device, const uint32_t bits[8]);

  struct EntryState {
    Control* control;
    uint8_t satisfied[2];
    bool Drives() const { return satisfied[0] && satisfied[1]; }
  };

  uint32_t owner;
  DeviceListener* listeners[2];
  const ButtonBindingEntry* entries;
  uint32_t count;
  std::unique_ptr<EntryState[]> states;
};

class AxisBindings {
 public:
  AxisBindings(const AxisBindingEntry* entries, uint32_t owner, DeviceListener* listener);
  ~AxisBindings();
  AxisBindings(const AxisBindings&) = delete;
  AxisBindings& operator=(const AxisBindings&) = delete;

  // Caller holds ControlsMutex().
  void OnDeviceState(const DeviceListener* listener, const int32_t values[8], ControlEventStamp& stamp);

  struct EntryState {
    RepeatControl* control;
    int32_t last;
  };

  uint32_t owner;
  DeviceListener* listener;
  const AxisBindingEntry* entries;
  uint32_t count;
  std::unique_ptr<EntryState[]> states;
};

class ControlMap {
 public:
  ControlMap();
  ~ControlMap();
  ControlMap(const ControlMap&) = delete;
  ControlMap& operator=(const ControlMap&) = delete;

  void AddButtonBindings(ButtonBindings* bindings);
  void AddAxisBindings(AxisBindings* bindings);
  // Used by the binding sets' destructors. Caller holds ControlsMutex().
  void RemoveLocked(const ButtonBindings* bindings);
  void RemoveLocked(const AxisBindings* bindings);

  template <class T>
  struct SetList {
    T** items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint8_t usable = 1;
  };

  ControlMap* next = nullptr;
  ControlMap* previous = nullptr;
  SetList<ButtonBindings> buttons;
  SetList<AxisBindings> axes;
};

// The active map, or null. Written under ControlsMutex().
extern ControlMap* ActiveControlMap;

// Recomputes every button control from the devices' current states and makes
// the map active; no events are posted. Null: no active map.
void ControlMap_SetActive(ControlMap* map);
