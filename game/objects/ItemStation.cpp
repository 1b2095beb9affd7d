/*
 * Adds the station's own properties, mode and product to a Dispenser, which does the loading,
 * updating, drawing and network work it is handed. SetMode is the way to change the mode, because
 * it also tells the open menu. SetProduct copies an entry into the build fields, and ReleaseUser
 * frees the station and takes it back to its main mode.
 */
#include "game/objects/ItemStation.h"

#include "game/objects/ObjectPlayer.h"

// All hooks start out null before any other code runs, so SetMode tests the hook before it calls
// it.
constinit ItemStationMenuHooks ItemStation_MenuHooks{};

bool ItemStation::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21:
      // Key 21 is accepted, but its value is left unread.
      return true;
    case 22:
      kind = static_cast<int32_t>(value.U32());
      return true;
    case 23:
    case 24:
    case 25:
      // The three keys are interchangeable: each adds the one u16 it carries.
      offered.Add(value.U16());
      return true;
    default:
      return false;
  }
}

void ItemStation::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // The Dispenser has to read first: both take their values from the same reader, and the
  // station's word follows.
  Dispenser::LoadTemplate(params, data);
  kind = static_cast<int32_t>(data.U32());
  buildDuration = 0;
}

IntVector& ItemStation::GetPoint(IntVector& out, const ModelContext& context, uint8_t pointKind,
                                 const uint16_t* operands) {
  return Dispenser::GetPoint(out, context, pointKind, operands);
}

int16_t ItemStation::GetAttribute(uint32_t channel) {
  // Channels 3 to 8 read animation words 0 to 5; any other channel answers its own number, so 9
  // gives 9.
  if (channel >= 3 && channel <= 8) return static_cast<int16_t>(animation[channel - 3]);
  return static_cast<int16_t>(channel);
}

void ItemStation::OnCreated() { Dispenser::OnCreated(); }
void ItemStation::Update(uint32_t dt) { Dispenser::Update(dt); }
void ItemStation::DrawPass() { Dispenser::DrawPass(); }
void ItemStation::UpdateGhost(uint32_t dt) { Dispenser::UpdateGhost(dt); }

int32_t ItemStation::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  return Dispenser::HandleSignal(sender, squaredDistance, code, value);
}

int16_t ItemStation::WriteNetExtra(uint8_t* buffer, int32_t room) { return Dispenser::WriteNetExtra(buffer, room); }
void ItemStation::ReadNetExtra(const uint8_t* data, int32_t length) { Dispenser::ReadNetExtra(data, length); }
bool ItemStation::Absorb(DynamicObject* object) { return Dispenser::Absorb(object); }

void ItemStation::SetMode(int32_t newMode, bool force) {
  const int32_t old = mode;
  // The new mode is stored before the hook runs, so a menu rebuilt there finds it on the station.
  mode = newMode;
  if (menu && ItemStation_MenuHooks.modeChanged) ItemStation_MenuHooks.modeChanged(menu, force, old, newMode);
}

const ItemStationEntry* ItemStation::GetEntry(int32_t) const { return nullptr; }
int32_t ItemStation::CountOffers() const { return 0; }

void ItemStation::SetProduct(const ItemStationEntry& entry, bool reset) {
  buildDuration = entry.seconds * 1000000u;
  productKind = entry.productKind;
  productItem = static_cast<uint16_t>(entry.item);
  productAmount = entry.amount;
  // Without a reset the time already built counts towards the new duration.
  if (reset) buildElapsed = 0;
}

bool ItemStation::IsDocking(DynamicObject*) { return false; }
void ItemStation::OpenMenu(DynamicObject*) {}
void ItemStation::ReleaseUser() {
  ready = 0;
  // The user is cleared before SetMode, so the menu hook already finds the station without one.
  user = NoObjectHandle;
  if (mode == kStationProducts || mode == kStationAllocation) SetMode(kStationMain, false);
}

DynamicObject* ItemStation::UserVehicle() const { return nullptr; }
ObjectPlayer* ItemStation::UserPlayer() const { return nullptr; }
bool ItemStation::DeliverWorkers() { return true; }
int32_t ItemStation::TakeContents() { return 0; }
StationBuy ItemStation::Buy(int32_t) { return StationBuy::NoPlayer; }
bool ItemStation::AllocationStep(int32_t) { return false; }
bool ItemStation::Close() { return false; }

bool ItemStation_CanOffer(const ItemStationEntry&, ObjectPlayer*) { return true; }

DEFINE_MODULE(ItemStationModule, {Module_NoInit, Noop})
