/*
 * Turns numbered player actions into requests on the player's control record, runs the menu keys
 * and the double tap, keeps the item inventory and shows the item, hint and capture notices. Input
 * enters through two hooks and acts on the local player. Items go through GiveItem, which changes
 * ammunition, counters or hit points, marks the item as held and has the vehicle apply its
 * upgrades; ApplyUpgrades then reads those item bits to patch weapon statistics and copies the
 * ammunition into the weapon bank. The starting inventory takes the same path, so it needs a
 * player vehicle. An active net session suppresses hints, item messages and the pause menu.
 */
#include "game/player/PlayerActions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ItemSet.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"

// Upper limit of rounds by weapon number. GiveItem refuses rounds when the loadout entry equals
// this value, and ApplyUpgrades cuts the ammunition down to it.
constinit const int32_t WeaponCaps[16] = {-1, -1, -1, -1, 8, 8, -1, -1, 8, 8, 8, 8, 8, 8, 8, 8};

namespace {

// value + amount, held to what an i32 holds: a saved or given value may
// stand anywhere in that range.
int32_t AddSaturated(int32_t value, int64_t amount) {
  // The sum is formed in 64 bits, so two 32-bit operands cannot overflow before the clamp:
  // 2147483647 + 8 stays 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + amount, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------------------
// The actions

void Act(int32_t action, uint32_t, int32_t value, uint64_t) {
  // Without a local player the action is dropped, not kept for later.
  if (PlayerController* player = Player_GetLocal()) PlayerAction_Apply(*player, action, value);
}

void DoubleTap(uint32_t, int32_t value, uint64_t time) {
  if (PlayerController* player = Player_GetLocal()) player->OnButtonB(value, time);
}

}  // namespace

void PlayerActions_Register() { PlayerAction_Hooks = {Act, DoubleTap}; }

// Only whether value is zero matters. The first switch handles actions that need both press and
// release; everything after it reacts to the press alone.
void PlayerAction_Apply(PlayerController& player, int32_t action, int32_t value) {
  ControlRecord& r = player.controlRecord;
  const bool pressed = value != 0;
  // Held to the press and the release alike.
  switch (action) {
    case 16:
      r.hold = pressed ? 2 : 0;
      return;
    case 19:
      r.held1 = pressed ? 1 : 0;
      return;
    case 20:
      r.held2 = pressed ? 1 : 0;
      return;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27: {
      // The order must follow action numbers 23 to 27, because the action minus 23 is the index:
      // 25 gives index 2, the left key.
      constexpr uint32_t kKeys[5] = {kMenuKeyUp, kMenuKeyDown, kMenuKeyLeft, kMenuKeyRight, kMenuKeySelect};
      if (pressed)
        player.PressMenuKeys(kKeys[action - 23]);
      else
        player.ReleaseMenuKeys(kKeys[action - 23]);
      return;
    }
    default:
      break;
  }
  // A release must stop here, or letting go of a button would repeat the request its press made.
  if (!pressed) return;
  if (action == 1) {
    r.vehicleForm = -1;
  } else if (action >= 2 && action <= 7) {
    // Actions 2 to 7 become forms 1 to 6, while action 1 writes -1.
    r.vehicleForm = action - 1;
  } else if (action >= 28 && action <= 34) {
    // Actions 28 to 34 become 2 to 8. The values 1 and -1 in the same field come from actions 12
    // and 13, so direct choices start at 2.
    r.primarySelect = action - 26;
  } else {
    switch (action) {
      case 8:
        r.flag1 = 1;
        break;
      case 9:
        r.flag2 = 1;
        break;
      case 10:
        r.cycleStep = 1;
        break;
      case 11:
        r.cycleStep = -1;
        break;
      case 12:
        r.primarySelect = 1;
        break;
      case 13:
        r.primarySelect = -1;
        break;
      case 14:
        r.secondarySelect = 1;
        break;
      case 15:
        r.secondarySelect = -1;
        break;
      case 17:
        r.flag3 = 1;
        break;
      case 18:
        r.flag4 = 1;
        break;
      case 21:
        // In a net session the menu does not toggle, yet the input hold-off below is set either
        // way.
        if (!NetSessionActive) player.TogglePauseMenu();
        player.SetInputHoldOff(kPlayerControlLockout);
        break;
      case 22:
        if (!NetSessionActive)
          if (DynamicObject* current = player.GetCurrentObject()) current->Broadcast(768, 24, 0);
        break;
      case 35:
        r.resetRequest = 1;
        break;
      case kPlayerActionMenuBack:
        // The menu's back: one menu off the panel.
        if (player.MenuIsOpen()) {
          player.PopMenu();
          player.SetInputHoldOff(kPlayerControlLockout);
        }
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Menu keys and the double tap

void PlayerController::PressMenuKeys(uint32_t bits) {
  // Bits already held are not fresh, so a repeated press of a held key neither acts again nor
  // restarts the repeat timer.
  const uint32_t fresh = bits & ~heldMenuKeys;
  heldMenuKeys |= bits;
  if (!fresh) return;
  const uint32_t others = heldMenuKeys & ~fresh;
  // Only the new keys act now; the others keep their repeat.
  heldMenuKeys = fresh;
  // With up held and left newly pressed, heldMenuKeys contains only left during this call, so the
  // menu moves left once without an extra step up.
  ApplyMenuKeys();
  // Merged rather than assigned, because ApplyMenuKeys may have cleared the select bit and that
  // must stay cleared.
  heldMenuKeys |= others;
  menuRepeatTimer = 250;
}

void PlayerController::ApplyMenuKeys() {
  if (!heldMenuKeys) return;
  if (heldMenuKeys & kMenuKeySelect) {
    HandleMenuInput(kMenuActionSelect);
    // Select leaves the held set once handled, so holding it does not repeat; the direction bits
    // stay and can act again on a later call.
    heldMenuKeys &= ~kMenuKeySelect;
  }
  constexpr std::pair<uint32_t, int32_t> kDirections[4] = {
      {kMenuKeyUp, kMenuActionUp},
      {kMenuKeyDown, kMenuActionDown},
      {kMenuKeyLeft, kMenuActionLeft},
      {kMenuKeyRight, kMenuActionRight},
  };
  for (const auto& [key, menuAction] : kDirections)
    if (heldMenuKeys & key) HandleMenuInput(menuAction);
  // Asked after the input was handled, so the hold-off follows the state in which that input left
  // the panel.
  if (MenuIsOpen()) inputHoldOff = kPlayerControlLockout;
}

// Detects press, release, press, release, all measured from the first press. State 0 waits for a
// press, 1 for the first release, 2 for the second. With events at 1000, 1100, 1200 and 1300 the
// second press is 200 units after the first and the last release 300, so doubleTap is set; a last
// release at 1350 is 350 units late and does not count.
void PlayerController::OnButtonB(int32_t pressed, uint64_t eventTime) {
  // Units of 1,024 µs, compared as 32-bit values.
  const auto t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(eventTime) >> 10));
  // Unsigned subtraction keeps the difference right when the 32-bit time wraps.
  const auto since = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(lastTapTime));
  // Storing a time 1,000,000 units back puts the next press well outside the 350-unit window, so
  // it starts a new gesture.
  const auto forget = static_cast<int32_t>(static_cast<uint32_t>(t) - 1000000u);
  switch (tapState) {
    case 0:
      if (pressed) {
        if (since <= 350) {
          // lastTapTime stays at the first press here, so the final release is measured from there
          // too.
          tapState = 2;
        } else {
          tapState = 1;
          lastTapTime = t;
        }
      } else {
        lastTapTime = forget;
      }
      break;
    case 1:
      if (pressed) lastTapTime = forget;
      // A release keeps lastTapTime for the second press to compare with; a press arriving in this
      // state breaks the sequence and forgets it.
      tapState = 0;
      break;
    default:
      if (!pressed && since < 350) controlRecord.doubleTap = 1;
      lastTapTime = forget;
      tapState = 0;
      break;
  }
}

// ---------------------------------------------------------------------------
// Items

bool PlayerController::HasItem(uint32_t id) const {
  // Id 0 counts as held by everyone, and ids from 192 up never do, since the bits end there. Id 37
  // is bit 5 of word 1.
  if (id == 0) return true;
  return id < 192 && (itemBits[id >> 5] >> (id & 31)) & 1;
}

void PlayerController::SetItemBit(uint32_t id) {
  if (id < 192) itemBits[id >> 5] |= 1u << (id & 31);
}

bool PlayerController::TrySpend(int32_t cost1, int32_t cost2, int32_t cost3, int32_t cost4) {
  // All four balances are checked before the first is touched, so a failed purchase leaves every
  // counter unchanged.
  if (counter1 < cost1 || counters[0] < cost2 || counters[1] < cost3 || counters[2] < cost4) return false;
  counter1 = AddSaturated(counter1, -int64_t{cost1});
  counters[0] = AddSaturated(counters[0], -int64_t{cost2});
  counters[1] = AddSaturated(counters[1], -int64_t{cost3});
  counters[2] = AddSaturated(counters[2], -int64_t{cost4});
  return true;
}

bool PlayerController::GivePickupItem(GameObject* object) {
  // A null object or one of another type gives null here, and the call returns false.
  auto* pickup = dynamic_cast<Pickup*>(object);
  return pickup && GiveItem(pickup->kind, pickup->amount);
}

// Uses the low 16 bits of each argument, the amount as signed. Returns false without a player
// vehicle or when the item is refused. Some items call back in to give a related one: 28 and 30
// give 160, 29 gives 163 and 156 gives 155; none of those calls goes deeper.
bool PlayerController::GiveItem(uint32_t idWord, int32_t amountWord) {
  const uint32_t id = idWord & 0xFFFF;
  const auto amount = static_cast<int16_t>(amountWord);
  DynamicObject* current = GetCurrentObject();
  PlayerVehicle* v = current ? current->AsPlayerVehicle() : nullptr;
  if (!v) return false;
  SaidOnce().Add(id);
  RememberVehicle(v);
  const bool heldBefore = HasItem(id);
  // Must be worked out before SetItemBit marks the item. It lets a weapon be selected only on its
  // first pickup outside a net session.
  const bool fresh =
      !NetSessionActive && !heldBefore &&
      (id == 37 || id == 152 || id == 155 || id == 160 || id == 161 || id == 163 || (id >= 168 && id <= 173));
  WeaponBank* bank = v->GetWeaponBank();
  const auto selectPrimary = [&](int32_t weapon) {
    if (fresh && bank && bank->primaryCount > 0)
      bank->currentPrimary = static_cast<int8_t>(weapon % bank->primaryCount);
  };
  const auto selectExtra = [&](int32_t weapon) {
    if (fresh && bank) bank->currentExtra = static_cast<int8_t>(weapon);
  };
  bool refused = false;
  // A weapon's rounds, unless it is full; a full one says so.
  const auto load = [&](int32_t weapon) {
    if (GetLoadoutEntry(weapon) == WeaponCaps[weapon]) {
      refused = true;
      NotifyFull();
      return false;
    }
    // May pass the cap for a moment: 5 rounds plus 8 make 13, which ApplyUpgrades cuts to 8 for
    // weapon 4 when it runs with a weapon bank.
    ammunition[weapon] = AddSaturated(ammunition[weapon], amount);
    return true;
  };
  int32_t prefix = 313;
  switch (id) {
    case 2:
      ShowHintOnce(68, false);
      break;
    case 3:
      charge = AddSaturated(charge, amount);
      prefix = 314;
      break;
    case 4:
    case 131:
      if (v->hitPoints >= v->maxHitPoints) {
        refused = true;
      } else {
        // Healing beyond the maximum goes to AddBurn as a negative amount: 90 of 100 points plus
        // 30 gives AddBurn(-20) and 100 points. A negative amount stops at 0, since the unsigned
        // cast would otherwise wrap.
        const int32_t hp = v->hitPoints + amount;
        if (hp > v->maxHitPoints) {
          v->AddBurn(-(hp - v->maxHitPoints));
          v->hitPoints = v->maxHitPoints;
        } else {
          v->hitPoints = static_cast<uint16_t>(std::max(hp, 0));
        }
      }
      break;
    case 7:
      // Adds exactly one whatever the amount, and is never refused, even at full hit points.
      counter1 = AddSaturated(counter1, 1);
      if (v->hitPoints < v->maxHitPoints)
        v->hitPoints = static_cast<uint16_t>(std::min<int32_t>(v->hitPoints + 100, v->maxHitPoints));
      prefix = 314;
      break;
    case 14:
    case 15:
    case 16: {
      // Ids 14 to 16 map to counters 0 to 2, and the amount counts double: 5 adds 10, up to the
      // maximum. Only an already full counter refuses.
      int32_t& c = counters[id - 14];
      if (c >= kPlayerCounterMax)
        refused = true;
      else
        c = std::min(AddSaturated(c, 2 * amount), kPlayerCounterMax);
      prefix = 314;
      break;
    }
    case 17:
      ShowHintOnce(56, true);
      break;
    case 26:
      for (int32_t w : {8, 9, 10, 14, 15}) ammunition[w] = AddSaturated(ammunition[w], amount);
      break;
    case 27:
      for (int32_t w : {11, 12, 13}) ammunition[w] = AddSaturated(ammunition[w], amount);
      break;
    case 28:
      // Zero rounds are given with 160, so this call marks that item as held and the load below
      // adds the real amount.
      GiveItem(160, 0);
      load(4);
      prefix = 314;
      break;
    case 29:
      GiveItem(163, 0);
      load(5);
      prefix = 314;
      break;
    case 30:
      GiveItem(160, 0);
      if (load(4)) selectPrimary(4);
      break;
    case 160:
      if (load(4)) selectPrimary(4);
      break;
    case 163:
      if (load(5)) selectPrimary(5);
      break;
    case 152:
    case 155:
    case 161: {
      const int32_t weapon = id == 152 ? 2 : id == 155 ? 1 : 3;
      ammunition[weapon] = -1;
      selectPrimary(weapon);
      break;
    }
    case 156:
      GiveItem(155, 0);
      break;
    case 37:
      if (load(8)) selectExtra(8);
      break;
    case 168:
    case 169:
    case 170:
    case 171:
    case 172:
    case 173:
    case 174: {
      constexpr int32_t kWeapons[7] = {10, 9, 11, 12, 13, 14, 15};
      // Id 171 has index 3 and so loads weapon 12.
      const int32_t weapon = kWeapons[id - 168];
      if (load(weapon) && id != 174) selectExtra(weapon);
      break;
    }
    case 38:
      ammunition[6] = -1;
      break;
    case 119:
      // Accepted only in a net session and while no boost is running.
      if (NetSessionActive && v->boostTimer == 0)
        v->StartItemTimers();
      else
        refused = true;
      break;
    default:
      break;
  }
  if (heldBefore) prefix = 314;
  // Runs even for a refused item, so its upgrades count and a later pickup shows no first-time
  // message.
  SetItemBit(id);
  v->ApplyUpgrades();
  if (refused) return false;
  if (!heldBefore && !NetSessionActive) {
    const ItemInfo* info = Item_GetInfo(id);
    const char* name = info && info->textId > 0 ? Menu_Text(info->textId) : nullptr;
    if (name) {
      const char* lead = Menu_Text(prefix);
      // An item's description is the text right after its name.
      const char* description = Menu_Text(info->textId + 1);
      char message[kItemMessageBytes];
      if (description && description[0])
        std::snprintf(message, sizeof message, "%s %s - %s", lead ? lead : "", name, description);
      else
        std::snprintf(message, sizeof message, "%s %s", lead ? lead : "", name);
      ShowText(message, false);
    }
  }
  return true;
}

// The clearing must come before the gifts, which add to what is there. Held item bits, ammunition,
// options, the three counters and charge start over, while counter1 and the seen hints are kept.
void PlayerController::GiveStartingInventory() {
  std::fill(std::begin(ammunition), std::end(ammunition), 0);
  ammunition[0] = ammunition[6] = -1;
  std::fill(std::begin(options), std::end(options), int8_t{0});
  std::fill(std::begin(itemBits), std::end(itemBits), 0u);
  std::fill(std::begin(counters), std::end(counters), 0);
  charge = 0;
  struct Gift {
    uint16_t id;
    int16_t amount;
  };
  const auto give = [this](std::initializer_list<Gift> gifts) {
    for (const Gift& g : gifts) GiveItem(g.id, g.amount);
  };
  switch (Settings_Word(kSettingGameType)) {
    case 0:
      give({{50, 0}, {37, 8}});
      switch (Settings_Word(kSettingClass)) {
        case 0:
          give({{3, 5}, {163, 8}, {160, 0}, {164, 8}, {155, 0}, {157, 0}, {156, 0}, {173, 8}, {171, 8}});
          break;
        case 1:
          give({{3, 5}, {152, 0}, {163, 8}, {161, 0}, {30, 8}, {169, 8}, {174, 8}});
          break;
        case 2:
          give({{38, 0}, {163, 8}, {155, 0}, {157, 0}, {156, 0}, {152, 0}, {39, 8}, {170, 8}, {173, 8}});
          break;
        case 3:
          give({{155, 0}, {156, 0}, {157, 0}, {159, 0}, {160, 8}, {173, 8}, {171, 8}, {172, 8}, {168, 8}});
          break;
        case 4:
          give({{151, 8}, {163, 8}, {156, 0}, {159, 0}, {157, 0}, {158, 0}, {169, 8}, {173, 8}});
          break;
        default:
          break;
      }
      break;
    case 1:
      give({{2, 0}, {167, 0}, {165, 0}, {166, 0}, {155, 0}, {152, 0}, {160, 10}, {163, 10}, {37, 10}, {161, 0}});
      break;
    case 2:
      give({{160, 8}, {37, 8}, {171, 8}, {169, 8}, {172, 8}, {3, 5}});
      break;
    case 3:
      if (Settings_Word(kSettingRecharge)) give({{160, 1}, {169, 1}});
      give({{3, 5}});
      // The same request that action 32 makes.
      controlRecord.primarySelect = 6;
      break;
    case 4:
      give({{3, 5}, {19, 5}});
      break;
    default:
      break;
  }
  if (DynamicObject* current = GetCurrentObject()) {
    options[6] = static_cast<int8_t>(Settings_Word(kSettingHandicap));
    const int32_t gameType = Settings_Word(kSettingGameType);
    // Game types 2 and 3 give each slot its own side, so slot 3 gets side 4; the other types use
    // the team setting plus 2.
    current->side = gameType == 2 || gameType == 3 ? NetOwnSlot + 1 : Settings_Word(kSettingTeam) + 2;
    current->dirtyMask |= 0x2;
  }
}

namespace {

void PutI16(uint8_t* statistics, uint32_t at, int16_t v) {
  // Low byte first, written bytewise so the offset needs no alignment.
  statistics[at] = static_cast<uint8_t>(v);
  statistics[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
void PutI32(uint8_t* statistics, uint32_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) statistics[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// A weapon's kind (the first word of its 44-byte definition): a new kind
// has its damage records taken again, so its prepared byte clears.
void PutKind(uint8_t* statistics, uint32_t weapon, int16_t kind) {
  const uint32_t at = 44 * weapon;
  const auto old = static_cast<int16_t>(statistics[at] | statistics[at + 1] << 8);
  PutI16(statistics, at, kind);
  if (old != kind) statistics[at + 34] = 0;
}

}  // namespace

// Either argument may be null, and its half is then skipped. The highest byte written is 342 (44 *
// 7 + 34), so statistics must hold at least 343 bytes.
void PlayerController::ApplyUpgrades(uint8_t* statistics, DynamicObject* object) {
  if (statistics) {
    if (HasItem(149)) PutI32(statistics, 8, 120000);
    if (HasItem(150)) PutI16(statistics, 6, 2);
    if (HasItem(151)) PutI32(statistics, 24, 6144);
    if (HasItem(156)) PutKind(statistics, 1, 6);
    // Offsets from 44 up repeat the fields of weapon 0 in later definitions: 52 is 44 + 8, the
    // field item 149 writes at 8, and 50 is 44 + 6.
    if (HasItem(157)) PutI32(statistics, 52, 150000);
    if (HasItem(158)) PutI16(statistics, 50, 2);
    if (HasItem(159)) PutI32(statistics, 68, 4096);
    if (NetSessionActive && HasItem(39)) PutKind(statistics, 2, 32);
    // The order of these three decides weapon 4's kind when several are held: 164 wins over 30,
    // and 30 over 160.
    if (HasItem(160)) PutKind(statistics, 4, 11);
    if (HasItem(30)) PutKind(statistics, 4, 13);
    if (HasItem(164)) PutKind(statistics, 4, 12);
    if (HasItem(162)) PutI16(statistics, 138, 1);
    if (HasItem(154)) PutI32(statistics, 112, 12288);
    PutKind(statistics, 7, 28);
  }
  WeaponBank* bank = object ? object->GetWeaponBank() : nullptr;
  if (!bank) return;
  for (int32_t i = 0; i < kPlayerWeaponSlots && i < bank->WeaponCount(); ++i) {
    // A cap of -1 pulls any count above it down to -1, which becomes 4294967295 in the unsigned
    // shotsLeft. A count of -1 under a cap of 8 stays -1.
    ammunition[i] = std::min(ammunition[i], WeaponCaps[i]);
    bank->fireStates[i].shotsLeft = static_cast<uint32_t>(ammunition[i]);
  }
}

// ---------------------------------------------------------------------------
// Hints

void PlayerController::ShowHintOnce(int32_t hint, bool silent) {
  // The 96 hints are one bit each in three words, so this range check also protects the array.
  if (NetSessionActive || hint < 0 || hint >= 96) return;
  uint32_t& word = seenHints[hint >> 5];
  const uint32_t bit = 1u << (hint & 31);
  if (word & bit) return;
  // Marked before the silent test and the text lookup, so a silent hint or one without text also
  // counts as seen.
  word |= bit;
  if (silent) return;
  if (const char* text = Menu_Text(Hint_GetTextId(hint)); text && Hint_GetTextId(hint) != 0) ShowText(text, true);
}

bool PlayerController::HasSeenHint(int32_t hint) const {
  return hint >= 0 && hint < 96 && (seenHints[hint >> 5] >> (hint & 31)) & 1;
}

int32_t Hint_GetTextId(int32_t hint) {
  static constexpr uint16_t kAfter42[22] = {736, 737, 738, 735, 739, 741, 740, 745, 744, 742, 743,
                                            746, 747, 748, 749, 750, 751, 752, 753, 754, 755, 756};
  // 0 means the hint has no text. Hints 0 to 42 run from 692, 43 to 64 use the table (50 gives
  // 745), and 67 to 72 run from 865.
  if (hint < 0 || hint > 73) return 0;
  if (hint <= 42) return 692 + hint;
  if (hint <= 64) return kAfter42[hint - 43];
  if (hint == 65) return 368;
  if (hint == 66) return 757;
  if (hint <= 72) return 865 + (hint - 67);
  return 0;
}

// ---------------------------------------------------------------------------
// Notices

void PlayerController::NotifyCaptureItem(DynamicObject* item, int32_t state, DynamicObject* carrier) {
  DynamicObject* current = GetCurrentObject();
  if (!current || !item || state < 0 || state > 4) return;
  const bool mine = carrier && carrier == current;
  const bool ours = item->side == current->side;
  const bool friendly = carrier && carrier->side == current->side;
  // Texts by state: mine, ours, friend.
  constexpr int32_t kTexts[4][3] = {{102, 110, 106}, {103, 111, 107}, {100, 108, 104}, {101, 109, 105}};
  int32_t text = 0;
  // The table has rows for states 0 to 3 only, so state 4 must be handled before it is indexed.
  // Otherwise the first match wins: carried by this player, then own side's item, then a carrier
  // on the same side. With none of them nothing is shown.
  if (state == 4) {
    text = ours ? 112 : 113;
  } else if (mine) {
    text = kTexts[state][0];
  } else if (ours) {
    text = kTexts[state][1];
  } else if (friendly) {
    text = kTexts[state][2];
  }
  if (text) ShowText(Menu_Text(text), false);
  // Item 4 fills the hit points to the maximum and turns the rest of the 5000 into negative burn;
  // at full hit points it is refused.
  if (state == 3 && mine) GiveItem(4, 5000);
}

void PlayerController::NotifyCaptureZone(int32_t state, int32_t playerA, int32_t playerB) {
  int32_t text = 0;
  if (state == 0 && playerA == NetOwnSlot) {
    text = 114;
  } else if (state == 1) {
    // playerA is tested first, so it decides when both numbers are this player's.
    if (playerA == NetOwnSlot)
      text = 115;
    else if (playerB == NetOwnSlot)
      text = 116;
  } else if (state == 2 && playerA == NetOwnSlot) {
    text = playerB == 0 ? 118 : 117;
  }
  const char* format = text ? Menu_Text(text) : nullptr;
  if (!format) return;
  char line[64];
  // The names are passed with playerB first, the reverse of this method's own parameters.
  MpText_SubstituteNames(line, sizeof line, format, playerB, playerA, 0);
  ShowText(line, false);
}
