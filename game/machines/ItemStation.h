// The item station (object type 15): the workshop terminal a player's
// vehicle docks at. A dispenser of worker creatures whose menu (shown in the
// docked player's menu panel) delivers the workers, takes the contents, buys
// products with the three resources or spends allocation points. A bought
// product is built, finished and handed over; while docked the station
// holds the vehicle on its dock point, shows itself to the camera and, when
// full, repairs the vehicle. Modes: 0 main, 1 product list, 2 allocation,
// 3 building, 4 finishing, 5 delivery, 6 cool-down.
#pragma once

#include <cstdint>

#include "game/objects/ItemSet.h"
#include "game/ordnance/Dispenser.h"
#include "kit/core/Module.h"

class ItemStation;
class ItemStationMenu;
class ObjectPlayer;

inline constexpr uint32_t kItemStationType = 15;

enum ItemStationMode : int32_t {
  kStationMain = 0,
  kStationProducts = 1,
  kStationAllocation = 2,
  kStationBuilding = 3,
  kStationFinishing = 4,
  kStationDelivery = 5,
  kStationCoolDown = 6,
};

// A product the station builds: an item given to the player (product kind
// 9) or objects made from a Creature record (any other product kind).
struct ItemStationEntry {
  uint32_t item;  // only the low 16 bits are used
  uint32_t productKind;
  uint16_t text;       // the product's name; kStationEntryEnd ends a list
  uint8_t amount;      // item amount, weapon level or objects made
  uint8_t seconds;     // build time
  uint8_t repeatable;  // offered even when the player owns the item
  uint8_t pricePoints;
  uint8_t price1, price2, price3;  // resources 1, 2 and 3
  uint8_t zero[3];
};
static_assert(sizeof(ItemStationEntry) == 20);

inline constexpr uint16_t kStationEntryEnd = 65535;
inline constexpr uint32_t kStationProductItem = 9;
// Entries below this index are the common list's; the station's kind list
// follows.
inline constexpr int32_t kStationCommonEntries = 18;
// The allocation counters (the player's option bytes 0..6) stop here.
inline constexpr int32_t kStationAllocationMaximum = 100;
// The camera's view offset while a vehicle is docked.
inline constexpr ShortVector kStationCameraOffset{300, 500, -1500};

// The station's menu as the player's room makes it: the station calls it
// through these, which that room fills at start. Unfilled, no menu opens
// (the station is not used) and nothing is rebuilt or closed.
struct ItemStationMenuHooks {
  // A new menu for the station opened in the player's menu panel (the side
  // panel); null when none was made.
  ItemStationMenu* (*open)(ObjectPlayer* player, ItemStation* station);
  // The station's mode changed: the menu rebuilds itself (and replaces
  // itself on its stack) unless the change leaves it as it is.
  void (*modeChanged)(ItemStationMenu* menu, bool force, int32_t oldMode, int32_t newMode);
  // Closes the player's menu panel; the menu's destruction releases the
  // user (ReleaseUser).
  void (*closePanel)(ObjectPlayer* player);
};
extern ItemStationMenuHooks ItemStation_MenuHooks;

class ItemStation : public Dispenser {
 public:
  // Keys 21 (no effect), 22 kind (u32), 23 to 25 an offered item (u16);
  // keys up to 20 as the dispenser's, others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The dispenser's part, then the kind (u32 at 80).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Kind 6 reads the model's point into the dock point; kind 7 the model's
  // point (with a rising particle) while full; else the ground below.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // Channels 3..8 the animation values; any other its own number.
  int16_t GetAttribute(uint32_t channel) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // The delivery's flicker and the finishing light at the dock point.
  void DrawPass() override;
  // A remote copy docks the local vehicle on this machine.
  void UpdateGhost(uint32_t dt) override;
  ItemStation* AsItemStation() override { return this; }
  // 6 re-arms docking, 13 empties it, 24 closes its menu; else the
  // dispenser's.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // The dispenser's byte, a flags byte (mode, progress A's form, progress B
  // and the user follow), then the optional fields; -1 without room.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  // A record of an unknown mode or progress form changes nothing past the
  // dispenser's byte; a short record changes nothing it does not hold.
  void ReadNetExtra(const uint8_t* data, int32_t length) override;
  // The worker's items become offered, then the dispenser's absorb; the
  // menu rebuilds when it took the worker.
  bool Absorb(DynamicObject* object) override;

  // Stores the mode and tells an open menu.
  void SetMode(int32_t newMode, bool force);
  // Entry i of the common list then the kind's list; null past a list or
  // for index 18 on at a kind other than 0 and 1.
  const ItemStationEntry* GetEntry(int32_t i) const;
  // Entries the user's player could be offered: offered, and repeatable or
  // not owned; 0 without a player.
  int32_t CountOffers() const;
  // The product's duration, kind, item and amount; reset starts the build
  // over.
  void SetProduct(const ItemStationEntry& entry, bool reset);
  // Whether the vehicle docks now (re-arming once it is far enough away).
  bool IsDocking(DynamicObject* vehicle);
  // Docks the vehicle and opens the menu for its player.
  void OpenMenu(DynamicObject* vehicle);
  // Undocks: the camera back on the vehicle, docking held off until it has
  // moved away, modes 1 and 2 back to 0.
  void ReleaseUser();

  // The docked vehicle and its player (null when gone or none).
  DynamicObject* UserVehicle() const;
  ObjectPlayer* UserPlayer() const;

  uint32_t buildDuration = 0;  // µs the product takes
  int32_t kind = 0;            // 0 or 1: the kind list of products
  int32_t mode = kStationMain;
  uint32_t coolDownTimer = 0;  // µs left in mode 6
  uint32_t buildElapsed = 0;   // µs built (mode 3)
  uint32_t finishTimer = 0;    // µs into mode 4, up to 2,000,000
  uint32_t deliveryTimer = 0;  // µs into mode 5
  // Channels 3..8: the count and maximum at creation, 0, progress A,
  // progress B, 0.
  uint16_t animation[6] = {};
  uint32_t productKind = 0;
  ObjectHandle user = NoObjectHandle;
  uint16_t productItem = 0;
  uint16_t productAmount = 0;
  // Where a docked vehicle is held: the station's position until the model
  // names its point.
  ShortVector dockPoint{0, 0, 0};
  ItemSet offered;
  // The menu shown to the user, owned by the user's menu panel.
  ItemStationMenu* menu = nullptr;
  uint8_t ready = 1;
  uint8_t dockPointSet = 0;
  uint32_t soundId = 0;
  uint32_t rearmTimer = 0;  // µs before docking is checked again

  uint16_t ProgressA() const { return animation[3]; }
  uint16_t ProgressB() const { return animation[4]; }

 private:
  // Closes the player's menu panel when this station's menu is open there,
  // and undocks the user in any case.
  void CloseUserMenu(ObjectPlayer* player);
  // The repair, the mode's work and the looping sound, every update.
  void WorkStep(uint32_t dt);
  void Deliver(ObjectPlayer* player);
  void UpdateSound(uint32_t wanted);

  uint32_t sparkCalls = 0;  // the kind-7 points asked for while full
};

// False for a weapon item whose level the player's vehicle already has.
bool ItemStation_CanOffer(const ItemStationEntry& entry, ObjectPlayer* player);

// The stations' module (the station and its menu), which the factory opens.
DECLARE_MODULE(ItemStationModule);
