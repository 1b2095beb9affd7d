// Controls: game code reads input only through controls, small shared state
// objects named by a static ControlDescriptor and an owner number. Device
// threads post control events into a 32-slot ring; the main thread applies
// them once per task step, so all game code sees input change at one moment.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Timer.h"

using ControlCallback = void (*)(uint32_t context, int32_t value, uint64_t eventTime);

// Post flags of a descriptor.
inline constexpr uint32_t kControlPostAtOnce = 1u << 0;     // apply on the posting thread
inline constexpr uint32_t kControlPostTimeStamp = 1u << 1;  // the event carries its posting time
inline constexpr uint32_t kControlPostHeldTime = 1u << 2;   // keep the held time (buttons)

struct ControlDescriptor {
  ControlCallback callback;
  uint32_t postFlags;
  uint32_t repeatPeriod;  // microseconds; repeat controls only; 0 = no limit
};

struct ControlHeldRecord {
  uint64_t pressTime;
  uint64_t heldTime;
};

struct Control {
  Control* next;
  Control* previous;
  const ControlDescriptor* descriptor;
  uint32_t owner;
  uint32_t referenceCount;
  int32_t pressCount;  // satisfied button bindings of the active map
  int32_t value;       // as of the last applied event
  ControlHeldRecord held;
};

struct RepeatControl {
  RepeatControl* next;
  RepeatControl* previous;
  const ControlDescriptor* descriptor;
  uint32_t owner;
  uint32_t referenceCount;
  int32_t rawValue;  // the latest value the axis bindings computed
  int32_t value;     // as of the last applied event
  Timer* timer;      // with a repeat period only
  uint8_t idle;      // an event may be posted at once
};

// Find-or-create with one more reference; null when out of memory. Main
// thread only. Release drops the reference and frees at zero; queued events
// of a freed control then set nothing.
Control* Control_Acquire(const ControlDescriptor* descriptor, uint32_t owner);
void Control_Release(Control* control);
// Raises a timer creation failure.
RepeatControl* RepeatControl_Acquire(const ControlDescriptor* descriptor, uint32_t owner);
void RepeatControl_Release(RepeatControl* control);

// The lists, for the control maps. The caller holds ControlsMutex().
Control* ControlList_First();

class ControlRef {
 public:
  ControlRef(const ControlDescriptor* descriptor, uint32_t owner);
  ~ControlRef();
  ControlRef(const ControlRef&) = delete;
  ControlRef& operator=(const ControlRef&) = delete;

  bool IsNull() const { return control_ == nullptr; }
  bool IsPressed() const { return GetValue() != 0; }
  int32_t GetValue() const;
  // Microseconds held in the current frame, up to the last dispatch; asking
  // twice counts nothing twice.
  uint32_t GetHeldTime();
  Control* Get() const { return control_; }

 private:
  Control* control_;
};

class RepeatControlRef {
 public:
  RepeatControlRef(const ControlDescriptor* descriptor, uint32_t owner);
  ~RepeatControlRef();
  RepeatControlRef(const RepeatControlRef&) = delete;
  RepeatControlRef& operator=(const RepeatControlRef&) = delete;

  bool IsNull() const { return control_ == nullptr; }
  int32_t GetValue() const;
  RepeatControl* Get() const { return control_; }

 private:
  RepeatControl* control_;
};

struct ControlEventStamp {
  uint8_t stamped = 0;
  uint64_t time = 0;
};

inline constexpr uint32_t kControlEventRingSize = 32;  // holds 31

// Posts one event. Takes ControlsMutex(); the Locked form is for callers
// that hold it already (device reports, repeat timers).
void ControlEvents_Post(int32_t* target, uint32_t flags, ControlCallback callback, uint32_t context, int32_t value,
                        ControlEventStamp& stamp, ControlHeldRecord* held);
void ControlEvents_PostLocked(int32_t* target, uint32_t flags, ControlCallback callback, uint32_t context,
                              int32_t value, ControlEventStamp& stamp, ControlHeldRecord* held);
// Main thread. Callbacks run without the lock held.
void ControlEvents_Dispatch();
void ControlEvents_Flush();
uint32_t ControlEvents_QueuedCount();

// The time at the end of the last dispatch.
extern uint64_t ControlEventTime;

// Timer thread: delivers the latest raw value of a rate-limited control.
void RepeatControl_OnTimer(void* repeatControl);

DECLARE_MODULE(ControlsModule);
