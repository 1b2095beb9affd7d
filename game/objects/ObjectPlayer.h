// The player as the object system reaches it: the player controller
// (game/player) is one. The object manager's player list holds players (its
// nodes' owners), owns them and runs them each frame; the objects find a
// player through the hooks the player room fills at start
// (Player_RegisterHooks). Until then the hooks find no player.
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"

class DynamicObject;
class ItemSet;
struct RenderView;

class ObjectPlayer {
 public:
  virtual ~ObjectPlayer() = default;

  // The controlled object when its handle resolves, else the vehicle.
  virtual DynamicObject* GetCurrentObject() = 0;
  // The object to drive this frame, marked as driven by the player; null
  // when there is none.
  virtual DynamicObject* PrepareFrame(int32_t step) = 0;
  // Reads the player's controls this frame and drives the object.
  virtual int32_t ReadControls(int32_t step, DynamicObject* object) = 0;
  // The player's own overlay over the view.
  virtual void DrawOverlay(void* display, RenderView* view) = 0;
  // Shows a hint once outside network sessions (silent: only marks it).
  virtual void ShowHintOnce(int32_t hint, bool silent) = 0;
  // Whether the hint was already shown (or marked as seen).
  virtual bool HasSeenHint(int32_t) const { return false; }
  // Gives the player the item with its amount; false when refused.
  virtual bool GiveItem(uint32_t id, int32_t amount) = 0;
  // Item 0 is always held.
  virtual bool HasItem(uint32_t id) const = 0;
  // The object whose menu the player has open (an item station), or none.
  virtual void SetMenuObject(ObjectHandle) {}
  // The items introduced to the player: one added is announced once.
  virtual ItemSet* KnownItems() { return nullptr; }
  // A message (hint set: in the hint box).
  virtual void ShowText(const char*, bool /*hint*/) {}
  // A capture zone's notice: state 0 captured by a, 1 taken by a from b,
  // 2 scored by a (b the owner it was taken from, 0 none).
  virtual void NotifyCaptureZone(int32_t /*state*/, int32_t /*playerA*/, int32_t /*playerB*/) {}
  // A capture item's event (0..4: state 0, dropped, taken, captured,
  // returned home) with its carrier (null when none is known).
  virtual void NotifyCaptureItem(DynamicObject* /*item*/, int32_t /*event*/, DynamicObject* /*carrier*/) {}
  // Shots left of weapon n of the current object's bank, which is the
  // weapon's level (0 without one).
  virtual int32_t GetLoadoutEntry(int32_t) { return 0; }

  // The vehicle options: bytes 0..6 are the allocation counters, which are
  // also the supply levels; bytes 0..5 are the signed upgrade bytes damage
  // reads; byte 6 is also the handicap; byte 7 is unread.
  int8_t options[8] = {};
};

struct PlayerHooks {
  // The player whose controlled object (when it has one), else vehicle, has
  // the handle; null for the none handle.
  ObjectPlayer* (*findByObject)(ObjectHandle handle);
  // The first player of the current world's list (the local player).
  ObjectPlayer* (*first)();
  // When the object is a player's vehicle: who hit it last and when
  // (GameClock ticks); false for any other object.
  bool (*vehicleLastHit)(DynamicObject* object, ObjectHandle& hitter, uint32_t& tick);
  // The vehicle takes the object into its hold; false when it is no
  // player's vehicle or the hold refuses it.
  bool (*collectObject)(DynamicObject* vehicle, DynamicObject* object);
  // The player's own vehicle (not what it drives instead), or null.
  DynamicObject* (*vehicleOf)(ObjectPlayer* player);
  // The race's recovery timer (µs; 0 stopped): stopped while the player is
  // on course, started when it leaves it; its word for the race to advance.
  void (*updateRecoveryTimer)(ObjectPlayer* player, bool onCourse);
  uint32_t* (*recoveryTimer)(ObjectPlayer* player);
  // A direction gate passed the wrong way: the gate timer runs 1 s.
  void (*startGateTimer)(ObjectPlayer* player);
  // A checkpoint passed: the current object's place is the restart point.
  void (*updateTrackedPosition)(ObjectPlayer* player);
  // The form of the object when it is a player's vehicle, else -1.
  int32_t (*vehicleForm)(DynamicObject* object);
  // The vehicle takes the capture item into its carried-item slot; false
  // when it is no player's vehicle or the slot refuses it.
  bool (*tryCarryItem)(DynamicObject* vehicle, DynamicObject* item);
  // What the vehicle's carried-item slot holds; none for any other object.
  ObjectHandle (*carriedItem)(DynamicObject* vehicle);
  // The capture item is no longer the vehicle's: its slot lets it go when
  // it holds that item (a captured item lies at home, carried by nobody).
  void (*releaseCarriedItem)(DynamicObject* vehicle, DynamicObject* item);
};

extern PlayerHooks Player_Hooks;

// The local player's own vehicle: null without a player or vehicle.
inline DynamicObject* Player_LocalVehicle() {
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  return player && Player_Hooks.vehicleOf ? Player_Hooks.vehicleOf(player) : nullptr;
}

// The player drives the object of the handle in place of its vehicle (none:
// the vehicle again), as a launched object that asks for it is; filled by
// the player room, empty until then (nothing is taken over).
extern bool (*Player_TakeControlOf)(ObjectPlayer* player, ObjectHandle handle);
