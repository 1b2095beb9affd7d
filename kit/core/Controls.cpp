/*
 * Keeps two linked lists of reference-counted controls and a ring of events waiting to change
 * them. Posting either writes the target directly or appends to the ring; dispatch takes events
 * out in order, updates held time, writes the value and then runs the callback. Repeat controls
 * can also own a timer, whose callback posts the latest raw value. ControlsMutex() guards the ring
 * and both lists, so a control's queued events must lose their target before its memory is freed.
 */
#include "kit/core/Controls.h"

#include <cassert>
#include <new>

#include "kit/core/Catch.h"
#include "kit/core/ControlMap.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Memory.h"

constinit uint64_t ControlEventTime = 0;

namespace {

struct ControlEvent {
  int32_t* target;
  ControlCallback callback;
  uint32_t context;
  int32_t value;
  uint64_t eventTime;
  // Followed only while target is non-null: ForgetTarget clears target alone, and this may point
  // into the same freed control.
  ControlHeldRecord* held;
};

// Guarded by ControlsMutex().
constinit ControlEvent Ring[kControlEventRingSize] = {};
// Head is the next event to apply and tail the next free slot. Equal indices mean empty, so one
// slot always stays unused.
constinit uint32_t RingHead = 0;
constinit uint32_t RingTail = 0;

constinit Control* ControlHead = nullptr;
constinit Control* ControlTail = nullptr;
constinit RepeatControl* RepeatHead = nullptr;
constinit RepeatControl* RepeatTail = nullptr;

template <class T>
void Append(T*& head, T*& tail, T* item) {
  item->next = nullptr;
  item->previous = tail;
  if (tail)
    tail->next = item;
  else
    head = item;
  tail = item;
}

template <class T>
void Unlink(T*& head, T*& tail, T* item) {
  if (item->previous)
    item->previous->next = item->next;
  else
    head = item->next;
  if (item->next)
    item->next->previous = item->previous;
  else
    tail = item->previous;
}

// Queued events aimed at a control that goes away set nothing.
void ForgetTarget(int32_t* target) {
  for (uint32_t i = RingHead; i != RingTail; i = (i + 1) % kControlEventRingSize) {
    if (Ring[i].target == target) Ring[i].target = nullptr;
  }
}

// Begins a new measuring frame. A button still down counts from the end of the last dispatch, not
// from its original press.
void RestartHeldTimes() {
  for (Control* c = ControlHead; c; c = c->next) {
    c->held.pressTime = ControlEventTime;
    c->held.heldTime = 0;
  }
}

Status Controls_Init() {
  std::lock_guard guard(ControlsMutex());
  RingHead = RingTail = 0;
  ActiveControlMap = nullptr;
  return nullptr;
}

}  // namespace

Control* ControlList_First() { return ControlHead; }

Control* Control_Acquire(const ControlDescriptor* descriptor, uint32_t owner) {
  // Held time is measured from event times: without time stamps every press
  // would start at 0.
  assert(!(descriptor->postFlags & kControlPostHeldTime) || (descriptor->postFlags & kControlPostTimeStamp));
  std::lock_guard guard(ControlsMutex());
  // Descriptors match by address, so two with equal contents give separate controls.
  for (Control* c = ControlHead; c; c = c->next) {
    if (c->descriptor == descriptor && c->owner == owner) {
      ++c->referenceCount;
      return c;
    }
  }
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(Control))) {
    Status_Release(s);
    return nullptr;
  }
  Control* c = new (memory) Control{nullptr, nullptr, descriptor, owner, 1, 0, 0, {0, 0}};
  Append(ControlHead, ControlTail, c);
  return c;
}

void Control_Release(Control* c) {
  if (!c) return;
  std::lock_guard guard(ControlsMutex());
  if (--c->referenceCount != 0) return;
  ForgetTarget(&c->value);
  Unlink(ControlHead, ControlTail, c);
  c->~Control();
  Memory_Free(c);
}

RepeatControl* RepeatControl_Acquire(const ControlDescriptor* descriptor, uint32_t owner) {
  {
    // The lock covers the search only. Nothing else can add the same control before Append as long
    // as acquiring stays on the main thread.
    std::lock_guard guard(ControlsMutex());
    for (RepeatControl* c = RepeatHead; c; c = c->next) {
      if (c->descriptor == descriptor && c->owner == owner) {
        ++c->referenceCount;
        return c;
      }
    }
  }
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(RepeatControl))) {
    Status_Release(s);
    return nullptr;
  }
  RepeatControl* c = new (memory) RepeatControl{nullptr, nullptr, descriptor, owner, 1, 0, 0, nullptr, 1};
  if (descriptor->repeatPeriod != 0) {
    Timer* timer = nullptr;
    // The control is not on the list yet, so a failure here frees it without Unlink.
    if (Status s = Timer_Create(&timer, RepeatControl_OnTimer, c, 1, static_cast<int32_t>(descriptor->repeatPeriod))) {
      c->~RepeatControl();
      Memory_Free(c);
      Status_Throw(s);
    }
    c->timer = timer;
  }
  std::lock_guard guard(ControlsMutex());
  Append(RepeatHead, RepeatTail, c);
  return c;
}

void RepeatControl_Release(RepeatControl* c) {
  if (!c) return;
  if (--c->referenceCount != 0) return;
  // The timer goes first and without the lock: its callback takes the lock,
  // and destroying the timer waits for a callback in progress.
  if (c->timer) {
    c->timer->Destroy();
    c->timer = nullptr;
  }
  std::lock_guard guard(ControlsMutex());
  // Comes after the timer is destroyed, because a callback finishing during Destroy may have
  // queued one more event.
  ForgetTarget(&c->value);
  Unlink(RepeatHead, RepeatTail, c);
  c->~RepeatControl();
  Memory_Free(c);
}

ControlRef::ControlRef(const ControlDescriptor* descriptor, uint32_t owner)
    : control_(Control_Acquire(descriptor, owner)) {}
ControlRef::~ControlRef() { Control_Release(control_); }
int32_t ControlRef::GetValue() const { return control_ ? control_->value : 0; }

// Moves pressTime up to the time already counted. With pressTime 1000 and ControlEventTime 5000,
// the first call adds 4000 and a second adds 0.
uint32_t ControlRef::GetHeldTime() {
  if (!control_) return 0;
  if (control_->value != 0) {
    control_->held.heldTime += ControlEventTime - control_->held.pressTime;
    control_->held.pressTime = ControlEventTime;
  }
  return static_cast<uint32_t>(control_->held.heldTime);
}

RepeatControlRef::RepeatControlRef(const ControlDescriptor* descriptor, uint32_t owner)
    : control_(RepeatControl_Acquire(descriptor, owner)) {}
RepeatControlRef::~RepeatControlRef() { RepeatControl_Release(control_); }
int32_t RepeatControlRef::GetValue() const { return control_ ? control_->value : 0; }

void ControlEvents_PostLocked(int32_t* target, uint32_t flags, ControlCallback callback, uint32_t context,
                              int32_t value, ControlEventStamp& stamp, ControlHeldRecord* held) {
  // The first event that wants a time reads the clock; later posts with the same stamp reuse it,
  // so the events of one report carry equal times.
  if ((flags & kControlPostTimeStamp) && !stamp.stamped) {
    uint64_t now = 0;
    Timer_GetMicroseconds(&now);
    stamp.time = now;
    stamp.stamped = 1;
  }
  const uint64_t time = (flags & kControlPostTimeStamp) ? stamp.time : 0;
  // Skips the ring and the held record. The callback runs with ControlsMutex() still held, unlike
  // in dispatch.
  if (flags & kControlPostAtOnce) {
    if (target) *target = value;
    if (callback) callback(context, value, time);
    return;
  }
  // With head 0 and tail 31, next wraps to 0 and the ring counts as full.
  const uint32_t next = (RingTail + 1) % kControlEventRingSize;
  if (next == RingHead) return;  // full: the event is dropped
  Ring[RingTail] = {target, callback, context, value, time, held};
  RingTail = next;
}

void ControlEvents_Post(int32_t* target, uint32_t flags, ControlCallback callback, uint32_t context, int32_t value,
                        ControlEventStamp& stamp, ControlHeldRecord* held) {
  std::lock_guard guard(ControlsMutex());
  ControlEvents_PostLocked(target, flags, callback, context, value, stamp, held);
}

void ControlEvents_Dispatch() {
  std::unique_lock lock(ControlsMutex());
  RestartHeldTimes();
  while (RingHead != RingTail) {
    // Copied, because the slot may be refilled once the head moves on and the lock is released for
    // the callback.
    const ControlEvent e = Ring[RingHead];
    RingHead = (RingHead + 1) % kControlEventRingSize;
    if (e.target) {
      if (e.held) {
        // Compares with the old value, so it must precede the write below. Only changes from or to
        // zero count: going from 1 to 2 leaves the record alone.
        if (*e.target == 0 && e.value != 0) {
          e.held->pressTime = e.eventTime;
        } else if (*e.target != 0 && e.value == 0) {
          e.held->heldTime += e.eventTime - e.held->pressTime;
        }
      }
      *e.target = e.value;
    }
    if (e.callback) {
      // The game's handler may make or drop controls, which takes the lock.
      lock.unlock();
      e.callback(e.context, e.value, e.eventTime);
      lock.lock();
    }
  }
  // Read under the lock once the ring is empty; this is where the next frame's held times start.
  // If the clock fails, the old time stays.
  uint64_t now = 0;
  if (Timer_GetMicroseconds(&now) == nullptr) ControlEventTime = now;
}

// Discards queued events: values keep their last applied state and no callback runs.
void ControlEvents_Flush() {
  std::lock_guard guard(ControlsMutex());
  RestartHeldTimes();
  RingHead = RingTail;
}

uint32_t ControlEvents_QueuedCount() {
  std::lock_guard guard(ControlsMutex());
  // Adding the size first keeps the difference from going below zero: tail 2 and head 30 give 4.
  return (RingTail + kControlEventRingSize - RingHead) % kControlEventRingSize;
}

void RepeatControl_OnTimer(void* argument) {
  RepeatControl* c = static_cast<RepeatControl*>(argument);
  std::lock_guard guard(ControlsMutex());
  c->idle = 1;
  // Nothing new to deliver, so idle stays 1 and the next change need not wait for the timer.
  if (c->rawValue == c->value) return;
  const bool limited = c->descriptor->repeatPeriod != 0 && c->timer;
  if (limited) {
    c->timer->Stop();
    c->idle = 0;
  }
  ControlEventStamp stamp;
  ControlEvents_PostLocked(&c->value, c->descriptor->postFlags, c->descriptor->callback, c->owner, c->rawValue, stamp,
                           nullptr);
  // Started again after the post, so another full period passes before the next callback.
  if (limited) Status_Release(c->timer->Start());
}

DEFINE_MODULE(ControlsModule, {Controls_Init, Noop}, {TimerModule_Open, TimerModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {InputDeviceModule_Open, InputDeviceModule_Close},
              {CatchModule_Open, CatchModule_Close})
