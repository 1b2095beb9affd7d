// The capture item, the capture base and the spawn point in a World of a
// session (this machine player 1, a peer player 2): the owner's pick-up,
// drop, return and capture with the side counters; a ghost item's
// proposals and how the owner's updates settle them; messages 10 to 17
// with their sender checks; the spawn point's template and properties.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "SampleCapture.h"
#include "SampleVehicle.h"
#include "game/base/GameClock.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/Level.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"
#include "support/SampleWorld.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// Time is in microseconds, so one step is 20 ms and the 40000000 passed to Run further down is 40
// s, or 2000 steps.
constexpr uint32_t kStep = 20000;
// The fixture's constructor puts the first two templates. The spawn template is put by the one
// test that uses it.
constexpr int16_t kItemTemplate = 160, kBaseTemplate = 161, kSpawnTemplate = 162;

struct Sent {
  uint32_t type;
  std::vector<uint8_t> bytes;
};
// Global because the send hook is a plain function pointer and cannot carry a test's state. Each
// fixture clears it while setting up, and tests clear it again before a phase whose messages they
// count.
std::vector<Sent> SentMessages;

// Every send, encoded as the message table's encoder would.
void Record(uint32_t type, uintptr_t argument) {
  using Encoder = int32_t (*)(uint8_t*, int32_t, uintptr_t);
  // The map covers types 10 to 17. at() throws for any other type, so an unexpected message is not
  // passed over in silence.
  static const std::map<uint32_t, Encoder> encoders = {
      {10, MpMsg_EncodeCaptureItemPickUp},   {11, MpMsg_EncodeCaptureItemDrop},
      {12, MpMsg_EncodeCaptureItemCapture},  {13, MpMsg_EncodeCaptureItemTaken},
      {14, MpMsg_EncodeCaptureItemState0},   {15, MpMsg_EncodeCaptureItemDropped},
      {16, MpMsg_EncodeCaptureItemCaptured}, {17, MpMsg_EncodeCaptureItemReturned},
  };
  uint8_t buffer[64];
  // The argument is a pointer in integer form, and what it points to depends on the type: a
  // CaptureItemMsgRecord for 10 and 11, the item itself for 12 and 17. Encoding here, during the
  // send, keeps the bytes as they were at that moment even if the item changes straight after.
  const int32_t n = encoders.at(type)(buffer, sizeof buffer, argument);
  // A fatal assertion in a void helper returns from the helper alone. The test goes on, marked as
  // failed, and the message is missing from the list.
  ASSERT_GT(n, 0);
  SentMessages.push_back({type, std::vector<uint8_t>(buffer, buffer + n)});
}

// Builds expected payloads, low byte first: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

// The local player: notes the capture events it is told of.
class EventPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  // These overrides are here because the interface needs them. The capture tests rest on the
  // vehicle and on NotifyCaptureItem.
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t, bool) override {}
  bool GiveItem(uint32_t, int32_t) override { return true; }
  bool HasItem(uint32_t) const override { return false; }
  // The event numbers as the decoder test below pairs them: 0 state 0, 1 dropped, 2 taken, 3
  // captured, 4 returned.
  void NotifyCaptureItem(DynamicObject* item, int32_t event, DynamicObject* carrier) override {
    events.emplace_back(item, event, carrier);
  }

  // Not owned. A test that deletes the vehicle and keeps running items must set this to null
  // first, because the vehicleOf hook hands the pointer out as it is.
  DynamicObject* vehicle = nullptr;
  std::vector<std::tuple<DynamicObject*, int32_t, DynamicObject*>> events;
};

// The player that the hooks' first() returns. The hooks are lambdas without captures, turned into
// function pointers by the unary +, so what they work on has to be global.
EventPlayer* Local = nullptr;
// The player vehicles there are and what their carried-item slot holds.
std::map<DynamicObject*, ObjectHandle> Vehicles;

class CaptureObjectsTest : public objecttest::ObjectTest {
 protected:
  CaptureObjectsTest() {
    // A session's table: owners 0..3.
    EXPECT_STATUS(Objtable_Init(4, 256), 0);
    // Hooks, send function and side table are process-wide. They are saved here and put back in
    // the destructor, so that tests of other fixtures in the same run see them unchanged.
    savedHooks = Player_Hooks;
    Local = &player;
    Vehicles.clear();
    Player_Hooks.first = +[]() -> ObjectPlayer* { return Local; };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<EventPlayer*>(p)->vehicle; };
    // 0 for an object listed in Vehicles, -1 for anything else. Erasing an object from the map is
    // therefore how a test turns it into something other than a player vehicle.
    Player_Hooks.vehicleForm = +[](DynamicObject* o) { return Vehicles.count(o) ? 0 : -1; };
    // A slot holds one item: an occupied slot refuses a second one, even the same item again.
    // Tests that reuse a vehicle must see its slot empty first.
    Player_Hooks.tryCarryItem = +[](DynamicObject* v, DynamicObject* item) {
      auto it = Vehicles.find(v);
      if (it == Vehicles.end() || it->second != NoObjectHandle) return false;
      it->second = item->handle;
      return true;
    };
    Player_Hooks.carriedItem = +[](DynamicObject* v) {
      auto it = Vehicles.find(v);
      return it == Vehicles.end() ? NoObjectHandle : it->second;
    };
    // Clears the slot when it names this very item, so letting go of one item cannot empty a slot
    // that holds another.
    Player_Hooks.releaseCarriedItem = +[](DynamicObject* v, DynamicObject* item) {
      auto it = Vehicles.find(v);
      if (it != Vehicles.end() && it->second == item->handle) it->second = NoObjectHandle;
    };
    savedSend = CaptureObjects_Send;
    CaptureObjects_Send = Record;
    SentMessages.clear();
    NetSessionActive = 1;
    NetOwnSlot = 1;
    MpGameOver = 0;
    // The types must be registered before ObjectFactory_Create is asked for an item, a base or a
    // spawn point.
    CaptureObjects_RegisterTypes();
    // The ground lies at height 0. Items are made at y 40 and are expected to come to rest on it.
    PutFlatMap(0, -10);
    // A new TeamSide enters itself in SideTable under its number, so the earlier entries are saved
    // before they are replaced. All five sides 0 to 4 exist, which lets the capture cases use
    // sides 0, 1 and 4 as well.
    for (int s = 0; s < 5; ++s) {
      savedSides[s] = SideTable[s];
      SideTable[s] = nullptr;
      sides[s] = new TeamSide(s);
    }
    databuilder::ObjectTemplateData item;
    item.typeMinusOne = kCaptureItemType - 1;
    item.lists = 3;
    item.dynamic = databuilder::DynamicTemplate{};
    item.dynamic->sideCode = 5;  // side 3
    PutTemplate(kItemTemplate, item);
    // Copied from the item's template, so the two differ in type and side code alone. In both, the
    // code is the side plus 2.
    databuilder::ObjectTemplateData base = item;
    base.typeMinusOne = kCaptureBaseType - 1;
    base.dynamic->sideCode = 4;  // side 2
    PutTemplate(kBaseTemplate, base);
  }
  ~CaptureObjectsTest() override {
    for (int s = 0; s < 5; ++s) {
      // The side is deleted before the old entry goes back, so whatever its destructor does to the
      // table is overwritten by the restored value.
      delete sides[s];
      SideTable[s] = savedSides[s];
    }
    CaptureObjects_Send = savedSend;
    Player_Hooks = savedHooks;
    Local = nullptr;
    NetSessionActive = 0;
    NetOwnSlot = 1;
    MpGameOver = 0;
  }

  // A player vehicle of radius 100 (pick-up reach 150) of the owner and side.
  DynamicObject* Vehicle(int32_t side, int16_t x, int16_t z, uint8_t owner = 1) {
    // An object's handle is issued for the slot in NetOwnSlot at the time it is constructed. The
    // slot is switched for just that one line, then set back to this machine's. The sender checks
    // later compare the handle's owner with the sender.
    NetOwnSlot = owner;
    auto* v = new DynamicObject;
    NetOwnSlot = 1;
    // Another machine's object must also carry the ghost flag, or it would count as local here.
    if (owner != 1) v->flags |= kFlagGhost;
    v->side = side;
    // The reach is one and a half radii: 3 * 100 / 2 = 150. The distances in the tests below are
    // chosen around this number.
    v->collisionRadius = 100;
    v->position = {x, 0, z};
    Vehicles[v] = NoObjectHandle;
    return v;
  }
  // An item of side 3 at (x, z) made from its template, owned by the slot.
  CaptureItem* Item(int16_t x, int16_t z, uint8_t owner = 1) {
    const int16_t at[3] = {x, 40, z};
    NetOwnSlot = owner;
    // Made through the factory so that side, type and home come from the template, as in a level.
    // The slot is switched around the call for the same reason as in Vehicle.
    GameObject* made = ObjectFactory_Create(kItemTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    NetOwnSlot = 1;
    CaptureItem* item = made && made->AsDynamic() ? made->AsDynamic()->AsCaptureItem() : nullptr;
    EXPECT_NE(item, nullptr);
    if (item && owner != 1) item->flags |= kFlagGhost;
    return item;
  }
  CaptureBase* Base(int16_t x, int16_t z) {
    const int16_t at[3] = {x, 0, z};
    GameObject* made = ObjectFactory_Create(kBaseTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    // The cast is unchecked. It holds because kBaseTemplate has the capture base's type.
    return made ? static_cast<CaptureBase*>(made->AsDynamic()) : nullptr;
  }
  // Runs the item (and the base) for the time in steps.
  void Run(CaptureItem* item, uint32_t us, CaptureBase* base = nullptr) {
    // Rounds up to whole steps: a time that is not a multiple of kStep runs one step more.
    for (uint32_t t = 0; t < us; t += kStep) {
      // A local item decides for itself in Update, while a ghost only proposes in UpdateGhost.
      // Calling the wrong one would test the wrong half of the protocol.
      if (item->Local())
        item->Update(kStep);
      else
        item->UpdateGhost(kStep);
      // The base comes after the item, so it sees where the item and its carrier are in this step.
      // That is why one step on the pad is enough for a capture.
      if (base) base->Update(kStep);
    }
  }
  std::vector<uint32_t> SentTypes() const {
    std::vector<uint32_t> out;
    for (const Sent& s : SentMessages) out.push_back(s.type);
    return out;
  }

  EventPlayer player;
  PlayerHooks savedHooks{};
  void (*savedSend)(uint32_t, uintptr_t) = nullptr;
  Side* sides[5] = {};
  Side* savedSides[5] = {};
};

TEST_F(CaptureObjectsTest, TheItemLiesOnTheGroundAtHomeAndIsTakenOnlyByAnotherSidesLiveVehicleInReach) {
  // x and y are offsets from the item, which lies at (1000, 0, 1000). The remaining fields say
  // whether the vehicle qualifies and what must follow.
  struct Case {
    const char* what;
    int32_t side;
    int16_t x, y;
    int32_t lifeState;
    bool playerVehicle;
    bool taken;
  };
  // The r in the labels is the reach of 150. Across, the limit itself still counts: 150 takes, 151
  // does not. In height it does not: 2 * 150 = 300 is too far, 299 is near enough.
  const Case cases[] = {
      {"another side's vehicle in reach", 2, 150, 0, 3, true, true},
      {"its own side's", 3, 0, 0, 3, true, false},
      {"beyond the reach across", 2, 151, 0, 3, true, false},
      {"too far above (2r)", 2, 0, 300, 3, true, false},
      {"just below 2r above", 2, 0, 299, 3, true, true},
      {"a dying vehicle", 2, 0, 0, 2, true, false},
      {"no player vehicle", 2, 0, 0, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so messages and events of the case before must go first.
    SentMessages.clear();
    player.events.clear();
    CaptureItem* item = Item(1000, 1000);
    EXPECT_EQ(item->position.y, 0);  // on the ground
    EXPECT_EQ(item->home.x, 1000);
    EXPECT_EQ(item->home.y, 0);
    DynamicObject* v = Vehicle(c.side, int16_t(1000 + c.x), 1000);
    v->position.y = c.y;
    v->lifeState = c.lifeState;
    if (!c.playerVehicle) Vehicles.erase(v);
    player.vehicle = v;
    Run(item, kStep);
    EXPECT_EQ(item->carried, c.taken);
    if (c.taken) {
      EXPECT_EQ(item->carrier, v->handle);
      EXPECT_EQ(Vehicles[v], item->handle);
      EXPECT_EQ(item->awayFromHome, 1);
      EXPECT_EQ(item->returnTimeLeft, kCaptureItemReturnTime);
      ASSERT_EQ(SentMessages.size(), 1u);
      EXPECT_EQ(SentMessages[0].type, 13u);
      // The item's handle comes first and the carrier's second, as in all the two-word messages
      // here.
      EXPECT_EQ(SentMessages[0].bytes, Words({item->handle, v->handle}));
      ASSERT_EQ(player.events.size(), 1u);
      EXPECT_EQ(player.events[0], std::make_tuple(static_cast<DynamicObject*>(item), 2, v));
    } else {
      EXPECT_TRUE(SentMessages.empty());
    }
    // Vehicles is keyed by address. An entry left behind would let a later object at the same
    // address pass for a player vehicle.
    Vehicles.erase(v);
    delete v;
    delete item;
  }
}

// Positions are signed 16-bit values and the world is 65536 across: 65536 - (32700 + 32700) = 136,
// inside the reach of 150. A plain difference of 65400 would leave the item lying.
TEST_F(CaptureObjectsTest, AnItemIsTakenAcrossTheWorldsSeam) {
  CaptureItem* item = Item(32700, 1000);
  DynamicObject* v = Vehicle(2, -32700, 1000);  // 136 away as the world wraps
  player.vehicle = v;
  Run(item, kStep);
  EXPECT_TRUE(item->carried);
  Vehicles.erase(v);
  delete v;
  delete item;
}

TEST_F(CaptureObjectsTest, ADroppedItemGoesHomeAfterSixtySecondsOnTheGroundEachPickUpStartingThemAgain) {
  CaptureItem* item = Item(1000, 1000);
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep);
  ASSERT_TRUE(item->carried);
  // Carried off; the item follows its carrier.
  v->position = {3000, 0, 3000};
  Run(item, kStep);
  EXPECT_EQ(item->position.x, 3000);
  // The vehicle lets it go: dropped where it is, on the ground.
  Vehicles[v] = NoObjectHandle;
  // The vehicle has to be out of reach when the item is let go, or it would take the item again at
  // once. The jump also shows that the item stays at its last followed place, 3000, and does not
  // go to 6000.
  v->position = {6000, 0, 6000};
  SentMessages.clear();
  Run(item, kStep);
  EXPECT_FALSE(item->carried);
  EXPECT_EQ(item->carrier, NoObjectHandle);
  EXPECT_EQ(item->position.x, 3000);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{15});
  // 40 s on the ground, then taken again and dropped: 60 s more are needed.
  Run(item, 40000000);
  EXPECT_TRUE(item->awayFromHome);
  // Taking the item again sets returnTimeLeft back to the full time. Had the 40 s already spent
  // still counted, the item would go home 20 s after the next drop, well inside the run that
  // follows.
  v->position = item->position;
  Run(item, kStep);
  ASSERT_TRUE(item->carried);
  Vehicles[v] = NoObjectHandle;
  v->position = {6000, 0, 6000};
  Run(item, kStep);
  ASSERT_FALSE(item->carried);
  SentMessages.clear();
  // Stops two steps short, then runs those two. The margin makes the result the same whether or
  // not the step of the drop itself counts towards the time.
  Run(item, kCaptureItemReturnTime - 2 * kStep);
  EXPECT_TRUE(item->awayFromHome);
  EXPECT_EQ(item->position.x, 3000);
  Run(item, 2 * kStep);
  EXPECT_FALSE(item->awayFromHome);
  EXPECT_EQ(item->position.x, 1000);
  EXPECT_EQ(item->position.z, 1000);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{17});
  // Being returned by the clock is event 4, told to the local player along with message 17.
  EXPECT_EQ(std::get<1>(player.events.back()), 4);
  Vehicles.erase(v);
  delete v;
  delete item;
}

TEST_F(CaptureObjectsTest, ACarriedItemWhoseCarrierDiesIsDroppedWhereTheCarrierWas) {
  CaptureItem* item = Item(1000, 1000);
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep);
  ASSERT_TRUE(item->carried);
  v->position = {2500, 0, 1800};
  Run(item, kStep);
  // From here on the carrier is no longer alive, though its slot still names the item. Its state
  // alone must be enough for the drop.
  v->lifeState = 1;
  v->position = {2600, 0, 1900};  // where the wreck ends up is not the item's
  SentMessages.clear();
  Run(item, kStep);
  EXPECT_FALSE(item->carried);
  EXPECT_EQ(item->position.x, 2500);
  EXPECT_EQ(item->position.z, 1800);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{15});
  // A carrier that is gone altogether drops it too.
  DynamicObject* w = Vehicle(2, 2500, 1800);
  player.vehicle = w;
  Run(item, kStep);
  ASSERT_TRUE(item->carried);
  // With the object deleted, the carrier's handle no longer leads to anything. The item must take
  // that as a drop and not reach through the old handle.
  Vehicles.erase(w);
  delete w;
  // Has to come before the next step, since the hook would otherwise return the deleted vehicle.
  player.vehicle = nullptr;
  Run(item, kStep);
  EXPECT_FALSE(item->carried);
  Vehicles.erase(v);
  delete v;
  delete item;
}

TEST_F(CaptureObjectsTest, ACaptureAtABaseScoresForTheCarriersSideAndTakesFromTheItemsSide) {
  struct Case {
    const char* what;
    int32_t vehicleSide;
    uint16_t loserScore;
    bool captured;
    uint16_t loserAfter;
  };
  // The item's side loses 500, but never goes below 0: 800 becomes 300, and both 300 and 500
  // become 0. The counter is unsigned, so 300 - 500 without the limit would wrap to a large score.
  const Case cases[] = {
      {"the base's side", 2, 800, true, 300},          {"a score of 300 goes to 0", 2, 300, true, 0},
      {"a score of 500 goes to 0", 2, 500, true, 0},   {"side 0 captures anywhere", 0, 800, true, 300},
      {"side 1 captures anywhere", 1, 800, true, 300}, {"another side's base", 4, 800, false, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sides live as long as the fixture, so counts from the case before would add up.
    for (Side* s : sides) std::memset(s->counters, 0, sizeof s->counters);
    sides[3]->counters[2] = c.loserScore;
    CaptureItem* item = Item(1000, 1000);
    CaptureBase* base = Base(3000, 1000);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->side, 2);
    DynamicObject* v = Vehicle(c.vehicleSide, 1000, 1000);
    player.vehicle = v;
    // The first step takes the item at its home, 2000 from the pad, so the base has nothing to
    // capture yet.
    Run(item, kStep, base);
    ASSERT_TRUE(item->carried);
    SentMessages.clear();
    v->position = {3000, 250, 1000};  // within 3R above the pad
    // One step does it all: the item moves to the vehicle above the pad, then the base finds it
    // there and captures it.
    Run(item, kStep, base);
    EXPECT_EQ(!item->carried, c.captured);
    const Side* winner = sides[c.vehicleSide];
    if (c.captured) {
      EXPECT_EQ(SentTypes(), std::vector<uint32_t>{16});
      EXPECT_EQ(SentMessages[0].bytes, Words({item->handle, v->handle}));
      EXPECT_EQ(item->position.x, 1000);
      EXPECT_FALSE(item->awayFromHome);
      EXPECT_FALSE(item->capturePending);
      if (winner) {
        // Counter 0 counts captures made, counter 1 captures suffered, and counter 2 is the score.
        // The winner gets 1000 while the loser gives up at most 500, so points are not simply
        // handed over.
        EXPECT_EQ(winner->counters[0], 1);
        EXPECT_EQ(winner->counters[2], 1000);
      }
      EXPECT_EQ(sides[3]->counters[1], 1);
    } else {
      EXPECT_TRUE(SentMessages.empty());
      EXPECT_EQ(sides[3]->counters[1], 0);
    }
    EXPECT_EQ(sides[3]->counters[2], c.loserAfter);
    Vehicles.erase(v);
    delete v;
    delete base;
    delete item;
  }
}

TEST_F(CaptureObjectsTest, APadIgnoresAnItemTheSlotNamesButTheVehicleDoesNotCarry) {
  CaptureItem* item = Item(1000, 1000);
  CaptureBase* base = Base(3000, 1000);
  DynamicObject* v = Vehicle(2, 3000, 1000);
  player.vehicle = v;
  Vehicles[v] = item->handle;  // a stale slot
  // The vehicle stands on the pad with a slot that names the item, but the item lies 2000 away and
  // has no carrier. The base must go by the item's own state as well as by the slot.
  Run(item, 3 * kStep, base);
  EXPECT_FALSE(item->capturePending);
  // The item still goes on: the vehicle drives to it and takes it.
  Vehicles[v] = NoObjectHandle;
  // The slot was emptied first because tryCarryItem refuses an occupied one. With that done, a
  // single step is enough for the pick-up.
  v->position = item->position;
  Run(item, kStep, base);
  EXPECT_TRUE(item->carried);
  Vehicles.erase(v);
  delete v;
  delete base;
  delete item;
}

TEST_F(CaptureObjectsTest, ACaptureForASideOf19OrAboveMovesTheItemButNoCounters) {
  CaptureItem* item = Item(1000, 1000);
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep);
  ASSERT_TRUE(item->carried);
  sides[3]->counters[2] = 800;
  // Called directly with a side that is not the vehicle's own, which no pad in this fixture would
  // pass. The item still goes home and message 16 is still sent.
  item->Capture(v->handle, 19);
  EXPECT_FALSE(item->carried);
  EXPECT_EQ(SentTypes(), (std::vector<uint32_t>{13, 16}));
  EXPECT_EQ(sides[3]->counters[2], 800);
  EXPECT_EQ(sides[3]->counters[1], 0);
  // Not carried by that carrier: nothing.
  item->Capture(v->handle, 2);
  EXPECT_EQ(sides[2]->counters[0], 0);
  Vehicles.erase(v);
  delete v;
  delete item;
}

TEST_F(CaptureObjectsTest, DuringGameOverTheItemIsNotDrawnButStillUpdates) {
  CaptureItem* item = Item(1000, 1000);
  Run(item, kStep);
  EXPECT_TRUE(item->flags & kFlagInDrawList);
  MpGameOver = 1;
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  // Taken after the first step, so the sums below start from a known angle.
  const uint32_t spin = item->spinAngle;
  Run(item, kStep);
  EXPECT_FALSE(item->flags & kFlagInDrawList);
  // 20000 >> 4 = 1250 units, the rate of a lying item, although the item is picked up in this same
  // step. The carried rate, 20000 >> 5 = 625, begins with the next step.
  EXPECT_EQ(item->spinAngle, spin + (kStep >> 4));
  EXPECT_TRUE(item->carried);
  MpGameOver = 0;
  Run(item, kStep);
  EXPECT_TRUE(item->flags & kFlagInDrawList);
  EXPECT_EQ(item->spinAngle, spin + (kStep >> 4) + (kStep >> 5));  // slower while carried
  Vehicles.erase(v);
  delete v;
  delete item;
}

TEST_F(CaptureObjectsTest, AtEachWholeTurnTheItemsOrientationStartsAgainFromTheAxes) {
  CaptureItem* item = Item(1000, 1000);
  item->spinAngle = 0x10000 - 100;
  // A tilt that turning about y can never undo. If the item merely went on turning its old matrix,
  // the tilt would show in the comparison below.
  item->matrix.RotateX(0x1000);  // whatever it had built up
  // Called directly because Run uses fixed steps. 3200 >> 4 = 200, and 65536 - 100 + 200 leaves
  // 100 after the whole turn. Starting again from the axes also keeps rounding errors of the many
  // small rotations from adding up for ever.
  item->Update(3200);            // + 200: one turn and 100 over
  EXPECT_EQ(item->spinAngle, 100u);
  Matrix expected;
  expected.SetIdentity();
  expected.RotateY(100);
  for (int r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(item->matrix.row[r].x, expected.row[r].x);
    EXPECT_FLOAT_EQ(item->matrix.row[r].y, expected.row[r].y);
    EXPECT_FLOAT_EQ(item->matrix.row[r].z, expected.row[r].z);
  }
  delete item;
}

TEST_F(CaptureObjectsTest, TheClassDataIsTheCarrierWhileCarriedAndNothingOtherwise) {
  CaptureItem* item = Item(1000, 1000);
  uint8_t buffer[8] = {};
  // No bytes is itself the statement "not carried". ReadNetExtra is given exactly that, a null
  // pointer with length 0, in the ghost tests.
  EXPECT_EQ(item->WriteNetExtra(buffer, 8), 0);
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep);
  // A room of 3 is too small for the 4-byte handle, and that is reported as -1, distinct from the
  // 0 of an item with nothing to say.
  EXPECT_EQ(item->WriteNetExtra(buffer, 3), -1);
  ASSERT_EQ(item->WriteNetExtra(buffer, 8), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), Words({v->handle}));
  // The first update after the network start carries position and carrier.
  item->dirtyMask = 0;
  item->OnNetStart();
  EXPECT_EQ(item->dirtyMask & 0x280, 0x280);
  Vehicles.erase(v);
  delete v;
  delete item;
}

// A ghost of player 2's item: what this machine proposes and how the
// owner's updates (the class data) settle it.
TEST_F(CaptureObjectsTest, AGhostItemProposesAPickUpAndRepeatsItUntilTheOwnerAgrees) {
  CaptureItem* item = Item(1000, 1000, 2);
  ASSERT_FALSE(item->Local());
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep);
  // The ghost acts on its own proposal at once, without waiting for the owner's answer.
  EXPECT_TRUE(item->carried);
  EXPECT_TRUE(player.events.empty());  // the owner announces, not a ghost
  ASSERT_EQ(SentTypes(), std::vector<uint32_t>{10});
  EXPECT_EQ(SentMessages[0].bytes, Words({item->handle, v->handle}));
  // The owner still says: not carried. Asked again.
  SentMessages.clear();
  // The ghost's carrier is this machine's own vehicle, so the owner's "not carried" is read as
  // "proposal not yet seen". The ghost keeps its state and sends message 10 again.
  item->ReadNetExtra(nullptr, 0);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{10});
  EXPECT_TRUE(item->carried);
  // The owner agrees: nothing more is sent.
  SentMessages.clear();
  const std::vector<uint8_t> ours = Words({v->handle});
  item->ReadNetExtra(ours.data(), 4);
  EXPECT_TRUE(SentMessages.empty());
  EXPECT_EQ(item->carrier, v->handle);
  // Our vehicle lets it go while the owner still has it carried by us: 11.
  Vehicles[v] = NoObjectHandle;
  // With the slot empty the ghost drops the item by itself and proposes that with message 11.
  Run(item, kStep);
  EXPECT_FALSE(item->carried);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{11});
  SentMessages.clear();
  // The owner still names our vehicle, but the vehicle has let go. The ghost does not take the
  // item back, it repeats the drop.
  item->ReadNetExtra(ours.data(), 4);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{11});
  // Another machine's vehicle carries it: taken as the owner says.
  DynamicObject* other = Vehicle(2, 5000, 5000, 3);
  const std::vector<uint8_t> theirs = Words({other->handle});
  SentMessages.clear();
  // The carrier named is not this machine's vehicle, so there is nothing to dispute, and the ghost
  // takes the state over without sending.
  item->ReadNetExtra(theirs.data(), 4);
  EXPECT_TRUE(SentMessages.empty());
  EXPECT_TRUE(item->carried);
  EXPECT_TRUE(item->awayFromHome);
  EXPECT_EQ(item->carrier, other->handle);
  // The owner says it lies: all clear.
  item->ReadNetExtra(nullptr, 0);
  EXPECT_FALSE(item->carried);
  EXPECT_FALSE(item->awayFromHome);
  for (DynamicObject* o : {v, other}) {
    Vehicles.erase(o);
    delete o;
  }
  delete item;
}

TEST_F(CaptureObjectsTest, AGhostItemAtABaseProposesTheCaptureOnceAndRepeatsItWhileTheOwnerHasNotTakenIt) {
  CaptureItem* item = Item(1000, 1000, 2);
  CaptureBase* base = Base(3000, 1000);
  DynamicObject* v = Vehicle(2, 1000, 1000);
  player.vehicle = v;
  Run(item, kStep, base);
  const std::vector<uint8_t> ours = Words({v->handle});
  // The pick-up has to be agreed first, so that the messages counted from here belong to the
  // capture alone.
  item->ReadNetExtra(ours.data(), 4);
  SentMessages.clear();
  v->position = {3000, 0, 1000};
  // Three steps on the pad, one proposal: capturePending holds back the second and third.
  Run(item, 3 * kStep, base);
  EXPECT_TRUE(item->capturePending);
  ASSERT_EQ(SentTypes(), std::vector<uint32_t>{12});
  // Message 12 has a third word, the side that is to score, which the owner checks against the
  // carrier's.
  EXPECT_EQ(SentMessages[0].bytes, Words({item->handle, v->handle, 2}));
  // The owner still has it carried by the proposed carrier: asked again.
  SentMessages.clear();
  item->ReadNetExtra(ours.data(), 4);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{12});
  EXPECT_TRUE(item->capturePending);
  // The owner took it: the item lies at home on its word.
  SentMessages.clear();
  // With a capture pending, "not carried" is the answer that was hoped for. It ends the proposal,
  // where in the test before the same data made the ghost repeat its pick-up.
  item->ReadNetExtra(nullptr, 0);
  EXPECT_FALSE(item->capturePending);
  EXPECT_FALSE(item->carried);
  EXPECT_TRUE(SentMessages.empty());
  Vehicles.erase(v);
  delete v;
  delete base;
  delete item;
}

// A proposal must pass several checks: the full length, a known sender, an item that this machine
// owns, and a carrier that belongs to the sender. Whatever the outcome, the decoder returns the
// number of bytes it used up, so the messages behind it can still be read.
TEST_F(CaptureObjectsTest, ProposalsApplyOnlyOnTheOwnerAndOnlyFromTheCarriersMachine) {
  CaptureItem* item = Item(1000, 1000);
  CaptureItem* ghost = Item(2000, 2000, 3);
  DynamicObject* peerVehicle = Vehicle(2, 1000, 1000, 2);
  DynamicObject* thirdVehicle = Vehicle(2, 1000, 1000, 3);
  SessionInfo fromPeer;
  fromPeer.senderSlot = 2;
  const auto pickUp = [&](uint32_t itemHandle, uint32_t carrier, const SessionInfo* header) {
    const std::vector<uint8_t> p = Words({itemHandle, carrier});
    // The decoder takes its header as an untyped, non-const pointer, hence the cast. A null header
    // stands for a message without a known sender.
    return MpMsg_DecodeCaptureItemPickUp(p.data(), 8, const_cast<SessionInfo*>(header));
  };
  // Short payloads are consumed and do nothing.
  const std::vector<uint8_t> p = Words({item->handle, peerVehicle->handle});
  EXPECT_EQ(MpMsg_DecodeCaptureItemPickUp(p.data(), 7, &fromPeer), 7u);
  EXPECT_FALSE(item->carried);
  // Naming another machine's vehicle, the ghost's item, nothing: refused whole.
  EXPECT_EQ(pickUp(item->handle, thirdVehicle->handle, &fromPeer), 8u);
  EXPECT_EQ(pickUp(ghost->handle, peerVehicle->handle, &fromPeer), 8u);
  EXPECT_EQ(pickUp(0x12345678, peerVehicle->handle, &fromPeer), 8u);
  EXPECT_EQ(pickUp(item->handle, peerVehicle->handle, nullptr), 8u);
  EXPECT_FALSE(item->carried);
  EXPECT_FALSE(ghost->carried);
  EXPECT_TRUE(SentMessages.empty());
  // The carrier's own machine: picked up, announced.
  EXPECT_EQ(pickUp(item->handle, peerVehicle->handle, &fromPeer), 8u);
  EXPECT_TRUE(item->carried);
  EXPECT_EQ(item->carrier, peerVehicle->handle);
  EXPECT_EQ(SentTypes(), std::vector<uint32_t>{13});
  // A capture whose side is not the carrier's scores nothing; its own does.
  const std::vector<uint8_t> wrong = Words({item->handle, peerVehicle->handle, 4});
  // The vehicle is on side 2 and the message claims side 4. Without this check a machine could
  // give the points to a side of its choice.
  EXPECT_EQ(MpMsg_DecodeCaptureItemCapture(wrong.data(), 12, &fromPeer), 12u);
  EXPECT_TRUE(item->carried);
  const std::vector<uint8_t> right = Words({item->handle, peerVehicle->handle, 2});
  // One byte short of the three words, so the last word is incomplete and the right values do not
  // help.
  EXPECT_EQ(MpMsg_DecodeCaptureItemCapture(right.data(), 11, &fromPeer), 11u);
  EXPECT_TRUE(item->carried);
  EXPECT_EQ(MpMsg_DecodeCaptureItemCapture(right.data(), 12, &fromPeer), 12u);
  EXPECT_FALSE(item->carried);
  EXPECT_EQ(sides[2]->counters[2], 1000);
  // The capture let the carrier's slot go. A drop by a carrier that does
  // not hold it does nothing.
  EXPECT_EQ(Vehicles[peerVehicle], NoObjectHandle);
  EXPECT_EQ(pickUp(item->handle, peerVehicle->handle, &fromPeer), 8u);
  const std::vector<uint8_t> drop3 = Words({item->handle, thirdVehicle->handle});
  SessionInfo fromThird;
  fromThird.senderSlot = 3;
  // This sender does own the vehicle it names, so the sender check passes. The drop fails because
  // that vehicle is not the one carrying the item.
  EXPECT_EQ(MpMsg_DecodeCaptureItemDrop(drop3.data(), 8, &fromThird), 8u);
  EXPECT_TRUE(item->carried);
  const std::vector<uint8_t> drop2 = Words({item->handle, peerVehicle->handle});
  EXPECT_EQ(MpMsg_DecodeCaptureItemDrop(drop2.data(), 8, &fromPeer), 8u);
  EXPECT_FALSE(item->carried);
  for (DynamicObject* o : {peerVehicle, thirdVehicle}) {
    Vehicles.erase(o);
    delete o;
  }
  delete ghost;
  delete item;
}

TEST_F(CaptureObjectsTest, TheOwnersEventsTellTheLocalPlayerOnlyWhenTheOwnerSentThem) {
  using Decoder = uint32_t (*)(const uint8_t*, uint32_t, void*);
  // The messages 13 to 17 in order. The event numbers do not follow that order: 13 is event 2, 14
  // is 0, 15 is 1, 16 is 3 and 17 is 4.
  const std::pair<Decoder, int32_t> events[] = {
      {MpMsg_DecodeCaptureItemTaken, 2},    {MpMsg_DecodeCaptureItemState0, 0},   {MpMsg_DecodeCaptureItemDropped, 1},
      {MpMsg_DecodeCaptureItemCaptured, 3}, {MpMsg_DecodeCaptureItemReturned, 4},
  };
  CaptureItem* ghost = Item(1000, 1000, 2);
  // Owned by slot 3, the same slot as the sender that is refused below. What counts for these
  // messages is who owns the item, not who owns the carrier.
  DynamicObject* carrier = Vehicle(3, 0, 0, 3);
  SessionInfo owner, other;
  owner.senderSlot = 2;
  other.senderSlot = 3;
  const std::vector<uint8_t> p = Words({ghost->handle, carrier->handle});
  for (const auto& [decode, event] : events) {
    SCOPED_TRACE(event);
    player.events.clear();
    // Two refusals, each with one thing wrong: a complete message from the wrong machine, then
    // half a message from the right one.
    EXPECT_EQ(decode(p.data(), 8, &other), 8u);
    EXPECT_EQ(decode(p.data(), 4, &owner), 4u);
    EXPECT_TRUE(player.events.empty());
    EXPECT_EQ(decode(p.data(), 8, &owner), 8u);
    ASSERT_EQ(player.events.size(), 1u);
    EXPECT_EQ(player.events[0], std::make_tuple(static_cast<DynamicObject*>(ghost), event, carrier));
  }
  Vehicles.erase(carrier);
  delete carrier;
  delete ghost;
}

TEST_F(CaptureObjectsTest, EncodersRefuseTooSmallARoom) {
  // The carrier is the record's first field and the item its second, the reverse of their order in
  // the message.
  CaptureItemMsgRecord record{0x11223344, 0x55667788};
  uint8_t buffer[16];
  EXPECT_EQ(MpMsg_EncodeCaptureItemPickUp(buffer, 7, reinterpret_cast<uintptr_t>(&record)), -1);
  ASSERT_EQ(MpMsg_EncodeCaptureItemDrop(buffer, 8, reinterpret_cast<uintptr_t>(&record)), 8);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), Words({0x55667788, 0x11223344}));  // the object first
  // Types 12 and 17 are encoded from the item itself. They need 12 and 8 bytes, and each is given
  // one less.
  CaptureItem* item = Item(0, 0);
  EXPECT_EQ(MpMsg_EncodeCaptureItemCapture(buffer, 11, reinterpret_cast<uintptr_t>(item)), -1);
  EXPECT_EQ(MpMsg_EncodeCaptureItemReturned(buffer, 7, reinterpret_cast<uintptr_t>(item)), -1);
  delete item;
}

TEST_F(CaptureObjectsTest, ASpawnPointReadsItsSideAndPointsTurnedIntoTheWorld) {
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = kSpawnPointType - 1;
  t.lists = 0;
  // Side word 2 (side 3), point A (100, 20, 0), point B (0, 0, -300).
  t.classData = {2, 0, 0, 0, 100, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xFE};
  // The class data is 16 bytes: one 32-bit side word and two points of three 16-bit values, low
  // byte first. The last pair, 0xD4 0xFE, is 0xFED4, or -300 as a signed value.
  PutTemplate(kSpawnTemplate, t);
  // The list is global and may already hold points, so the test compares counts before and after
  // and does not expect a fixed number.
  const size_t before = [] {
    size_t n = 0;
    for (ObjectListNode* node = SpawnPointList.First(); node; node = ObjectList_Next(node)) ++n;
    return n;
  }();
  const int16_t at[3] = {500, 0, 700};
  const int16_t angles[3] = {0, 0x4000, 0};  // a quarter turn about y
  GameObject* made = ObjectFactory_Create(kSpawnTemplate, nullptr, at, angles, -1, kCreateLocal, NoObjectHandle);
  ASSERT_NE(made, nullptr);
  auto* point = static_cast<SpawnPoint*>(made);
  EXPECT_EQ(point->side, 3u);
  ShortVector a, b;
  // The expected points come from the object's own matrix. The turn is about y, so the height of
  // 20 must come through unchanged.
  point->matrix.TransposeMulShortVector(a, {100, 20, 0});
  point->matrix.TransposeMulShortVector(b, {0, 0, -300});
  EXPECT_EQ(point->pointA.x, a.x);
  EXPECT_EQ(point->pointA.y, 20);
  EXPECT_EQ(point->pointA.z, a.z);
  // Guards the comparisons above: with a matrix that did not turn at all they would hold as well.
  EXPECT_NE(point->pointA.x, 100);  // turned
  EXPECT_EQ(point->pointB.x, b.x);
  EXPECT_EQ(point->pointB.z, b.z);
  size_t after = 0;
  for (ObjectListNode* node = SpawnPointList.First(); node; node = ObjectList_Next(node)) ++after;
  EXPECT_EQ(after, before + 1);
  // Properties: 3 the side (+ 1), 4 and 5 the points; others refused.
  const uint8_t side[4] = {5, 0, 0, 0}, p[6] = {1, 0, 2, 0, 3, 0};
  ByteReader sideValue(side, 4, kDataCorrupt, "test");
  EXPECT_TRUE(point->SetProperty(3, sideValue));
  EXPECT_EQ(point->side, 6u);
  ByteReader pointValue(p, 6, kDataCorrupt, "test");
  EXPECT_TRUE(point->SetProperty(5, pointValue));
  // A point set as a property is stored as given. The object is still turned by a quarter, yet x
  // stays 1 and z stays 3.
  EXPECT_EQ(point->pointB.x, 1);
  EXPECT_EQ(point->pointB.z, 3);
  ByteReader other(p, 6, kDataCorrupt, "test");
  EXPECT_FALSE(point->SetProperty(6, other));
  // Deleting the object must also take its node off the list, or the list would keep a pointer to
  // freed memory.
  delete made;
  after = 0;
  for (ObjectListNode* node = SpawnPointList.First(); node; node = ObjectList_Next(node)) ++after;
  EXPECT_EQ(after, before);
  // Constructed bare: side 2, no offsets.
  SpawnPoint bare;
  EXPECT_EQ(bare.side, 2u);
  EXPECT_EQ(bare.pointA.x, 0);
}

// Level 26 of the sample set: each side's start faces the other's, and a
// vehicle of the sample's size driving straight on from side 2's start
// takes side 3's flag and then captures it at side 2's pad.
class SampleCaptureLevelTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    savedHooks = Player_Hooks;
    savedSend = CaptureObjects_Send;
    CaptureObjects_Send = Record;
    SentMessages.clear();
    CaptureObjects_RegisterTypes();
    // Catch_Try turns an error raised during loading into a status, so a failed overlay stops the
    // set-up with a clear message. The level's own overlay comes last, and its number is the
    // level's plus 10.
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(databuilder::kSampleCaptureLevel + 10); }), 0);
    // Needs the overlays loaded above.
    Level_Start();
  }
  void TearDown() override {
    // Undone before the base class takes the world down. Local is cleared here too, for the case
    // that a failed assertion left the test before it could do so.
    Player_Hooks = savedHooks;
    CaptureObjects_Send = savedSend;
    Local = nullptr;
    SampleWorldTest::TearDown();
  }
  PlayerHooks savedHooks{};
  void (*savedSend)(uint32_t, uintptr_t) = nullptr;
};

TEST_F(SampleCaptureLevelTest, ADriveStraightOnFromASideTwoStartTakesSideThreesFlagToItsOwnPad) {
  const std::vector<GameObject*> made = testsupport::MakeSampleLevelObjects();
  std::map<uint32_t, SpawnPoint*> starts;
  std::map<int32_t, CaptureItem*> flags;
  std::map<int32_t, CaptureBase*> pads;
  // Keyed by side, so two starts of one side would fold into one entry and the size check below
  // would fail if the other side had none.
  for (ObjectListNode* n = SpawnPointList.First(); n; n = ObjectList_Next(n)) {
    auto* point = static_cast<SpawnPoint*>(n->owner);
    starts[point->side] = point;
  }
  for (GameObject* o : made) {
    DynamicObject* d = o->AsDynamic();
    if (!d) continue;
    if (CaptureItem* item = d->AsCaptureItem()) flags[d->side] = item;
    // Pads are told by their template number, which is also what makes the unchecked cast valid.
    if (o->templateId == databuilder::kSamplePadTemplate) pads[d->side] = static_cast<CaptureBase*>(d);
  }
  ASSERT_EQ(starts.size(), 2u);
  ASSERT_TRUE(starts.count(2) && starts.count(3));
  ASSERT_TRUE(flags.count(2) && flags.count(3));
  ASSERT_TRUE(pads.count(2) && pads.count(3));
  // The vehicle faces as the spawn turns it: side 2 along +x, side 3 -x.
  for (const auto& [side, sign] : {std::pair<uint32_t, float>{2, 1.0f}, {3, -1.0f}}) {
    // Works on a copy of the start's matrix. After a further quarter turn about y, row 2 is the
    // direction in which the vehicle faces.
    Matrix facing = starts[side]->matrix;
    facing.RotateY(0x4000);
    EXPECT_NEAR(facing.row[2].x, sign, 1e-3) << side;
    EXPECT_NEAR(facing.row[2].z, 0.0f, 1e-3) << side;
  }
  EXPECT_GT(starts[3]->position.x - starts[2]->position.x, 1000);

  // A stand-in for the vehicle: the sample vehicle's collision radius, side
  // 2, driven from the start along +x in steps of 20.
  GraphicObject shape;
  shape.graphicId = databuilder::kSampleVehicleShape;
  // Fills in collisionRadius from the shape, so the reach in this test follows the sample vehicle
  // and not the fixed 100 used above.
  shape.ResolveGraphic();
  ASSERT_GT(shape.collisionRadius, 0);
  EventPlayer player;
  Local = &player;
  auto* v = new DynamicObject;
  v->side = 2;
  v->collisionRadius = shape.collisionRadius;
  v->position = starts[2]->position;
  // The start's point A is where a vehicle appears relative to the start, already turned into the
  // world, so it can simply be added.
  v->position.x = static_cast<int16_t>(v->position.x + starts[2]->pointA.x);
  player.vehicle = v;
  // Shared with the other fixture's tests, which may have left entries behind.
  Vehicles.clear();
  Vehicles[v] = NoObjectHandle;
  Player_Hooks.first = +[]() -> ObjectPlayer* { return Local; };
  Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<EventPlayer*>(p)->vehicle; };
  Player_Hooks.vehicleForm = +[](DynamicObject* o) { return Vehicles.count(o) ? 0 : -1; };
  Player_Hooks.tryCarryItem = +[](DynamicObject* vehicle, DynamicObject* item) {
    if (Vehicles[vehicle] != NoObjectHandle) return false;
    Vehicles[vehicle] = item->handle;
    return true;
  };
  Player_Hooks.carriedItem =
      +[](DynamicObject* vehicle) { return Vehicles.count(vehicle) ? Vehicles[vehicle] : NoObjectHandle; };
  Player_Hooks.releaseCarriedItem = +[](DynamicObject* vehicle, DynamicObject* item) {
    if (Vehicles[vehicle] == item->handle) Vehicles[vehicle] = NoObjectHandle;
  };
  CaptureItem* theirs = flags[3];
  std::vector<int32_t> events;
  int32_t takenAt = 0, capturedAt = 0;
  // x is counted in 32 bits and cut down to 16 when stored. The drive ends at the capture or,
  // failing that, at the other side's start.
  for (int32_t x = v->position.x; x < starts[3]->position.x && !capturedAt; x += 20) {
    v->position.x = static_cast<int16_t>(x);
    // Kept on the ground at each step, since both pick-up and capture also look at the height
    // difference.
    v->position.y = static_cast<int16_t>(Landscape_GetHeight(Landscape_CurrentMap(), v->position.x, v->position.z));
    // Flags before pads, the same order as in Run. Both flags are updated, so side 2's own flag
    // gets its chance to be taken wrongly.
    for (auto& [side, flag] : flags) flag->Update(kStep);
    for (auto& [side, pad] : pads) pad->Update(kStep);
    // The events pile up over the whole drive and are read again at each step. The checks for 0
    // keep the first x at which each one was seen.
    for (const auto& e : player.events) {
      if (std::get<1>(e) == kCaptureEventTaken && !takenAt) takenAt = x;
      if (std::get<1>(e) == kCaptureEventCaptured && !capturedAt) capturedAt = x;
    }
  }
  EXPECT_NE(takenAt, 0);
  EXPECT_GT(capturedAt, takenAt);
  EXPECT_FALSE(flags[2]->carried);  // its own side's flag is never taken
  EXPECT_EQ(theirs->position.x, theirs->home.x);
  // The player is a local variable of this test, so the global pointer to it must go before it
  // does.
  Local = nullptr;
  delete v;
}

// The same lane with the sample's own vehicle and the player's hooks: the
// vehicle's carried-item slot takes the flag and gives it up at the pad.
class CaptureLevelViewTest : public testsupport::SampleLevelViewTest<320, 240> {
 protected:
  // The same numbering as in the fixture above: the level plus 10.
  int8_t LevelOverlay() const override { return databuilder::kSampleCaptureLevel + 10; }
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    savedSend = CaptureObjects_Send;
    CaptureObjects_Send = Record;
    SentMessages.clear();
    NetSessionActive = 1;
    NetIsHost = 1;
    NetOwnSlot = 1;
    // Only the sides not yet in the table are made. These belong to the fixture, and TearDown
    // deletes them while the world still stands.
    for (int side : {2, 3})
      if (!SideTable[side]) teams.emplace_back(new TeamSide(side));
    player = new PlayerController(&world->objects);
  }
  void TearDown() override {
    teams.clear();
    CaptureObjects_Send = savedSend;
    NetSessionActive = 0;
    NetIsHost = 0;
    SampleLevelViewTest::TearDown();
  }
  void (*savedSend)(uint32_t, uintptr_t) = nullptr;
  std::vector<std::unique_ptr<Side>> teams;
  PlayerController* player = nullptr;
};

TEST_F(CaptureLevelViewTest, TheSampleVehicleCarriesSideThreesFlagOverSideTwosPad) {
  const std::vector<GameObject*> made = testsupport::MakeSampleLevelObjects();
  CaptureItem* theirs = nullptr;
  std::vector<DynamicObject*> updated;
  for (GameObject* o : made)
    if (DynamicObject* d = o->AsDynamic()) {
      updated.push_back(d);
      if (d->AsCaptureItem() && d->side == 3) theirs = d->AsCaptureItem();
    }
  ASSERT_NE(theirs, nullptr);
  const databuilder::SampleCaptureLane& lane = databuilder::kSampleCaptureLanes[0];
  const ShortVector start = At(lane.startX, 0, lane.z);
  const int16_t s[3] = {start.x, start.y, start.z};
  GameObject* car = ObjectFactory_Create(0, nullptr, s, nullptr, -1, kCreatePlayer, NoObjectHandle);
  ASSERT_NE(car, nullptr);
  PlayerVehicle* v = car->AsDynamic()->AsPlayerVehicle();
  ASSERT_NE(v, nullptr);
  player->SetVehicle(v->handle);
  // Must be set before the drive: a flag cannot be taken by a vehicle of its own side.
  v->side = 2;
  // The side may have existed before this test, so the score is checked as a difference.
  const uint16_t before = SideTable[2]->counters[2];
  // Straight along +x, 20 a frame, until the capture.
  int32_t takenAt = 0, capturedAt = 0;
  for (int32_t x = lane.startX; x < lane.startX + 2000 && !capturedAt; x += 20) {
    // The position is set outright at each step, so the route does not depend on how the vehicle
    // drives. At most 100 steps of 20 fit into the 2000.
    v->position = At(x, 0, lane.z);
    // Comes before the objects' updates, so that the slot is in order when the flags and pads look
    // at it.
    v->CheckCarriedItem(kStep);
    for (DynamicObject* d : updated) d->Update(kStep);
    if (!takenAt && theirs->carried) takenAt = x;
    // A drop would look the same here. The score and the list of messages checked at the end show
    // that it was a capture.
    if (takenAt && !theirs->carried) capturedAt = x;
    // An exact match, so it needs lane.otherFlagX + 150 - lane.startX to be a multiple of 20. With
    // other lane numbers the picture would be passed over.
    if (x == lane.otherFlagX + 150) {
      // Carrying it: seen from behind and above the vehicle, the pad ahead.
      ASSERT_TRUE(theirs->carried);
      EXPECT_EQ(v->carriedItem, theirs->handle);
      // The vehicle settles where it stands, the flag with it.
      for (int i = 0; i < 25; ++i) {
        GameClock_Advance(kStep);
        v->UpdateControlled(kStep, &player->controlRecord);
        theirs->Update(kStep);
      }
      ASSERT_TRUE(theirs->carried);
      RenderView view = ViewFrom(x - 700, v->position.y + 260, lane.z - 150, 78, 10, 3000, 10240);
      DrawWorld(view);
      frame.Save("capture-level");
      EXPECT_TRUE(testsupport::MatchesGolden(frame, "capture-level"));
    }
  }
  // Within the vehicle's reach of the flag's and the pad's places.
  const int32_t reach = 3 * v->collisionRadius / 2;
  EXPECT_NEAR(takenAt, lane.otherFlagX, reach);
  EXPECT_NEAR(capturedAt, lane.ownPadX, reach);
  EXPECT_EQ(SideTable[2]->counters[2], before + 1000);
  EXPECT_EQ(theirs->position.x, theirs->home.x);
  // The slot has let the captured flag go: it can take the next.
  EXPECT_EQ(v->carriedItem, NoObjectHandle);
  std::vector<uint32_t> events;
  // Keeps the owner's announcements and leaves out the proposals 10 to 12. Exactly 13 and 16 must
  // remain: a 15 between them would mean that the flag was dropped on the way.
  for (const Sent& m : SentMessages)
    if (m.type >= 13) events.push_back(m.type);
  EXPECT_EQ(events, (std::vector<uint32_t>{13, 16}));
}

}  // namespace
