/*
 * Turns device reports into control values and events. A DeviceListener passes each report to the
 * active map's button sets and then, with its axes scaled, to the axis sets; these find the
 * entries whose state changed and post the result. Maps hold plain pointers to binding sets, and a
 * set takes itself out of every map when it is destroyed. List changes and the switch of the
 * active map happen under ControlsMutex(), while the report path takes no lock of its own.
 */
#include "kit/core/ControlMap.h"

#include <cstring>
#include <new>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"

constinit ControlMap* ActiveControlMap = nullptr;

namespace {

// Every map, so that a binding set can leave them all. Guarded by
// ControlsMutex().
constinit ControlMap* MapHead = nullptr;
constinit ControlMap* MapTail = nullptr;

// Eight words hold 256 codes: code 35 is bit 3 of word 1.
bool Held(const uint32_t bits[8], uint8_t code) { return (bits[code >> 5] >> (code & 31)) & 1u; }

// True when all required codes are down and no excluded one is. Code 0 ends a list early, so it
// cannot itself be bound, and an entry with two empty lists is satisfied by any state.
bool Satisfied(const ButtonBindingEntry& e, uint32_t device, const uint32_t bits[8]) {
  for (uint8_t code : e.required[device]) {
    if (code == 0) break;
    if (!Held(bits, code)) return false;
  }
  for (uint8_t code : e.excluded[device]) {
    if (code == 0) break;
    if (Held(bits, code)) return false;
  }
  return true;
}

// Marks a list not usable while it changes, and usable again however the
// change ends: a failed growth must not leave the list closed to reports.
template <class T>
struct ChangeScope {
  explicit ChangeScope(ControlMap::SetList<T>& l) : list(l) { list.usable = 0; }
  ~ChangeScope() { list.usable = 1; }
  ControlMap::SetList<T>& list;
};

template <class T>
void ListAdd(ControlMap::SetList<T>& list, T* item) {
  ChangeScope<T> scope(list);
  if (list.count == list.capacity) {
    const uint32_t capacity = list.capacity ? list.capacity * 2 : 4;
    void* memory = nullptr;
    // Raised before the list is touched, so a failed growth leaves the old array and count valid.
    if (Status s = Memory_Alloc(&memory, capacity * sizeof(T*))) Status_Throw(s);
    T** items = static_cast<T**>(memory);
    if (list.count) std::memcpy(items, list.items, list.count * sizeof(T*));
    Memory_Free(list.items);
    list.items = items;
    list.capacity = capacity;
  }
  list.items[list.count++] = item;
}

// Drops each occurrence of the item and keeps the order of the others; the capacity stays for
// later additions.
template <class T>
void ListRemove(ControlMap::SetList<T>& list, const T* item) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list.items[i] != item) list.items[kept++] = list.items[i];
  }
  list.count = kept;
}

}  // namespace

// The sum and the first product wrap at 32 bits; the second product is taken in 64 bits and
// shifted, so scale acts as a signed fraction of 2^31.
int32_t ControlMap_ScaleValue(int32_t x, const AxisParams& p) {
  const uint32_t t = (static_cast<uint32_t>(x) + static_cast<uint32_t>(p.offset)) * static_cast<uint32_t>(p.multiplier);
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(t)) * p.scale;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> 31)));
}

// ---------------------------------------------------------------------------

DeviceListener::DeviceListener(InputDevice* device_) : device(device_) {
  // These defaults pass values through: 100 becomes 200 by the multiplier, and 200 * 0x40000000 >>
  // 31 is 100 again. This holds while the doubled value fits in 32 signed bits.
  for (AxisParams& p : axisParams) p = {0, 0x40000000, 2};
  if (device) device->SetListener(this);
}

DeviceListener::~DeviceListener() {
  // A listener that another one has replaced leaves that one attached.
  if (device && device->listener == this) device->SetListener(nullptr);
}

void DeviceListener::SetAxisParams(uint32_t axis, const AxisParams& params) {
  if (axis >= 8) return;
  std::lock_guard guard(ControlsMutex());
  axisParams[axis] = params;
}

void DeviceListener::OnDeviceState(const DeviceState& state) {
  ControlMap* map = ActiveControlMap;
  if (!map) return;
  // One stamp goes by reference through all the sets, so the events of one report share it.
  ControlEventStamp stamp;
  if (map->buttons.usable) {
    // Closed during the walk, so a report that arrives from inside it passes this list over.
    map->buttons.usable = 0;
    for (uint32_t i = 0; i < map->buttons.count; ++i) map->buttons.items[i]->OnDeviceState(this, state.buttons, stamp);
    map->buttons.usable = 1;
  }
  int32_t scaled[8];
  // This is the listener's own scaling; each axis entry scales the result once more with its own
  // numbers.
  for (uint32_t a = 0; a < 8; ++a) scaled[a] = ControlMap_ScaleValue(state.axes[a], axisParams[a]);
  if (map->axes.usable) {
    map->axes.usable = 0;
    for (uint32_t i = 0; i < map->axes.count; ++i) map->axes.items[i]->OnDeviceState(this, scaled, stamp);
    map->axes.usable = 1;
  }
}

// ---------------------------------------------------------------------------

ButtonBindings::ButtonBindings(const ButtonBindingEntry* entries_, uint32_t owner_, DeviceListener* listener0,
                               DeviceListener* listener1)
    : owner(owner_), listeners{listener0, listener1}, entries(entries_), count(0) {
  while (entries[count].descriptor) ++count;
  // The count comes from the null descriptor that ends the table. The table is read again on later
  // reports, so it has to outlive the set.
  states = std::make_unique<EntryState[]>(count);
  for (uint32_t i = 0; i < count; ++i) {
    states[i].control = Control_Acquire(entries[i].descriptor, owner);
    // A side without a listener starts out satisfied, and OnDeviceState does not match a null
    // listener, so it stays that way.
    states[i].satisfied[0] = listener0 == nullptr;
    states[i].satisfied[1] = listener1 == nullptr;
  }
}

ButtonBindings::~ButtonBindings() {
  {
    std::lock_guard guard(ControlsMutex());
    // Leaves the maps before the controls are released, so no report can reach a released control
    // through this set.
    for (ControlMap* m = MapHead; m; m = m->next) m->RemoveLocked(this);
  }
  for (uint32_t i = 0; i < count; ++i) Control_Release(states[i].control);
}

// Updates the flags without touching press counts or posting; ControlMap_SetActive does the
// counting afterwards.
void ButtonBindings::Recompute(uint32_t k, const uint32_t bits[8]) {
  for (uint32_t i = 0; i < count; ++i) states[i].satisfied[k] = Satisfied(entries[i], k, bits);
}

void ButtonBindings::OnDeviceState(const DeviceListener* listener, const uint32_t bits[8], ControlEventStamp& stamp) {
  for (uint32_t k = 0; k < 2; ++k) {
    if (listeners[k] != listener) continue;
    for (uint32_t i = 0; i < count; ++i) {
      EntryState& s = states[i];
      Control* c = s.control;
      if (!c) continue;
      const bool wasPressed = c->pressCount != 0;
      // Takes this entry's share out of the count, tests it again and puts the share back if it
      // still drives. When two entries hold one control, releasing the first moves the count from
      // 2 to 1 and posts nothing; releasing the second reaches 0 and posts value 0.
      if (s.Drives()) --c->pressCount;
      s.satisfied[k] = Satisfied(entries[i], k, bits);
      if (s.Drives()) ++c->pressCount;
      const bool pressed = c->pressCount != 0;
      if (pressed == wasPressed) continue;
      const ControlDescriptor* d = c->descriptor;
      ControlEvents_PostLocked(&c->value, d->postFlags, d->callback, c->owner, pressed ? 1 : 0, stamp,
                               (d->postFlags & kControlPostHeldTime) ? &c->held : nullptr);
    }
  }
}

// ---------------------------------------------------------------------------

AxisBindings::AxisBindings(const AxisBindingEntry* entries_, uint32_t owner_, DeviceListener* listener_)
    : owner(owner_), listener(listener_), entries(entries_), count(0) {
  while (entries[count].descriptor) ++count;
  states = std::make_unique<EntryState[]>(count);
  for (uint32_t i = 0; i < count; ++i) states[i] = {nullptr, 0};
  // Counts the controls acquired so far. The destructor does not run when a constructor throws, so
  // the handler gives back exactly these, newest first.
  uint32_t made = 0;
  try {
    for (; made < count; ++made) states[made].control = RepeatControl_Acquire(entries[made].descriptor, owner);
  } catch (...) {
    // A timer that cannot be made ends the set: the controls taken so far go.
    while (made > 0) RepeatControl_Release(states[--made].control);
    throw;
  }
}

AxisBindings::~AxisBindings() {
  // Out of every map first, so no report reaches the set; then the repeat
  // controls, whose timers are destroyed without the lock held.
  {
    std::lock_guard guard(ControlsMutex());
    for (ControlMap* m = MapHead; m; m = m->next) m->RemoveLocked(this);
  }
  for (uint32_t i = 0; i < count; ++i) RepeatControl_Release(states[i].control);
}

void AxisBindings::OnDeviceState(const DeviceListener* from, const int32_t values[8], ControlEventStamp& stamp) {
  if (from != listener) return;
  for (uint32_t i = 0; i < count; ++i) {
    const AxisBindingEntry& e = entries[i];
    EntryState& s = states[i];
    RepeatControl* c = s.control;
    if (!c) continue;
    const int32_t v = ControlMap_ScaleValue(values[e.axis & 7], {e.offset, e.scale, e.multiplier});
    // Compared after scaling, so movement too small to change the scaled value is ignored. As last
    // starts at 0, a first value of 0 posts nothing.
    if (v == s.last) continue;
    if (e.flags & kAxisRelative) {
      // Adds just the change since the last report: with last 10, a new 14 takes a rawValue of 100
      // to 104. Unsigned arithmetic lets the sum wrap without undefined behaviour.
      c->rawValue = static_cast<int32_t>(static_cast<uint32_t>(c->rawValue) + static_cast<uint32_t>(v) -
                                         static_cast<uint32_t>(s.last));
    } else {
      c->rawValue = v;
    }
    s.last = v;
    // While the control is not idle, changes gather in rawValue and are not posted from here.
    if (!c->idle) continue;
    const ControlDescriptor* d = c->descriptor;
    const bool limited = d->repeatPeriod != 0 && c->timer;
    // The control is marked busy before the post and the timer starts after it, so the next report
    // finds idle at 0 and does not post again at once.
    if (limited) {
      c->timer->Stop();
      c->idle = 0;
    }
    ControlEvents_PostLocked(&c->value, d->postFlags, d->callback, c->owner, c->rawValue, stamp, nullptr);
    if (limited) Status_Release(c->timer->Start());
  }
}

// ---------------------------------------------------------------------------

ControlMap::ControlMap() {
  std::lock_guard guard(ControlsMutex());
  previous = MapTail;
  if (MapTail)
    MapTail->next = this;
  else
    MapHead = this;
  MapTail = this;
}

ControlMap::~ControlMap() {
  // ControlMap_SetActive takes the mutex itself, so this comes before the guard.
  if (ActiveControlMap == this) ControlMap_SetActive(nullptr);
  std::lock_guard guard(ControlsMutex());
  if (previous)
    previous->next = next;
  else
    MapHead = next;
  if (next)
    next->previous = previous;
  else
    MapTail = previous;
  // Frees the pointer arrays; the binding sets belong to others.
  Memory_Free(buttons.items);
  Memory_Free(axes.items);
}

void ControlMap::AddButtonBindings(ButtonBindings* bindings) {
  std::lock_guard guard(ControlsMutex());
  ListAdd(buttons, bindings);
}

void ControlMap::AddAxisBindings(AxisBindings* bindings) {
  std::lock_guard guard(ControlsMutex());
  ListAdd(axes, bindings);
}

// The caller holds ControlsMutex(), as the destructors of the binding sets do.
void ControlMap::RemoveLocked(const ButtonBindings* bindings) {
  buttons.usable = 0;
  ListRemove(buttons, bindings);
  buttons.usable = 1;
}

void ControlMap::RemoveLocked(const AxisBindings* bindings) {
  axes.usable = 0;
  ListRemove(axes, bindings);
  axes.usable = 1;
}

// Rebuilds the press counts from the devices' last known states: all counts go to zero, then each
// driving entry of the new map adds one. A button held across the switch therefore counts as
// pressed in the new map. Null leaves no map active and all the listed controls at 0.
void ControlMap_SetActive(ControlMap* map) {
  std::lock_guard guard(ControlsMutex());
  ActiveControlMap = nullptr;
  for (Control* c = ControlList_First(); c; c = c->next) c->pressCount = 0;
  if (map) {
    for (uint32_t i = 0; i < map->buttons.count; ++i) {
      ButtonBindings* b = map->buttons.items[i];
      for (uint32_t k = 0; k < 2; ++k) {
        if (b->listeners[k] && b->listeners[k]->device) b->Recompute(k, b->listeners[k]->device->state.buttons);
      }
      for (uint32_t e = 0; e < b->count; ++e) {
        if (b->states[e].control && b->states[e].Drives()) ++b->states[e].control->pressCount;
      }
    }
  }
  // Written directly instead of posted, so the switch itself raises no press or release events.
  for (Control* c = ControlList_First(); c; c = c->next) c->value = c->pressCount > 0 ? 1 : 0;
  // Set last, once the counts and values match the new map.
  ActiveControlMap = map;
}
