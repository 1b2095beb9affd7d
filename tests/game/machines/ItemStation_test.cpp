// The item station: docking and its re-arming, the pull onto the dock point
// and the camera on the station, undocking, the work of each mode from a
// purchase to the cool-down, the repair, the delivery of items and objects,
// the side test, the product lists, the weapons already held, signals 6, 13
// and 24, and the class data the other machines read.
#include "game/machines/ItemStation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "tests/game/objects/ObjectFixture.h"

// Lets EXPECT_EQ compare vectors. It stands outside the unnamed namespace so that gtest's
// templates can find it by argument-dependent lookup.
static bool operator==(const ShortVector& a, const ShortVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {

namespace db = databuilder;

constexpr int16_t kStationTemplate = 15;
// Away from the origin in x and z, so that a dock point left at zero could not be mistaken for the
// station's position.
constexpr ShortVector kStationAt{1000, 0, 2000};

// The docked vehicle: scale 182 as the buggy's, a hold the test sizes.
class Vehicle final : public DynamicObject {
 public:
  explicit Vehicle(int32_t capacity) : hold(capacity) { scale = 182; }
  HeldObjectSet* GetHeldObjects() override { return &hold; }
  HeldObjectSet hold;
};

// The player the station serves: what it was given, told and shown.
class StationPlayer final : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return vehicle; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t hint, bool silent) override { hints.push_back({hint, silent}); }
  // Records the gift and also marks the item as owned, so what the station offers afterwards
  // changes as it would after a real purchase. The amount is only recorded.
  bool GiveItem(uint32_t id, int32_t amount) override {
    given.push_back({id, amount});
    owned.Add(id);
    return true;
  }
  bool HasItem(uint32_t id) const override { return owned.Contains(id); }
  void SetMenuObject(ObjectHandle h) override { menuObject = h; }
  ItemSet* KnownItems() override { return &known; }
  // A null text is stored as "(none)", since building a std::string from null is undefined. A text
  // missing from the table then shows up as a failed comparison.
  void ShowText(const char* text, bool) override { texts.push_back(text ? text : "(none)"); }
  int32_t GetLoadoutEntry(int32_t n) override { return n == 8 ? weaponEightLevel : 0; }

  DynamicObject* vehicle = nullptr;
  struct Hint {
    int32_t hint;
    bool silent;
    bool operator==(const Hint&) const = default;
  };
  std::vector<Hint> hints;
  std::vector<std::pair<uint32_t, int32_t>> given;
  std::vector<std::string> texts;
  ItemSet owned, known;
  ObjectHandle menuObject = NoObjectHandle;
  int32_t weaponEightLevel = 0;
};

struct CameraCall {
  ObjectHandle target;
  bool onStation;
};
// State shared with the hooks below. They are captureless lambdas converted to plain function
// pointers and cannot reach the fixture, so they work through these globals, which the fixture's
// constructor resets for each test.
StationPlayer* Current = nullptr;
std::vector<CameraCall> Cameras;
std::vector<std::pair<int32_t, int32_t>> ModeChanges;  // (old, new)
std::vector<DynamicObject*> Collected;
int MenusOpened = 0;
ItemStation* OpenStation = nullptr;
// An invented address that only serves for comparison. Nothing in these tests may dereference it.
ItemStationMenu* const kMenu = reinterpret_cast<ItemStationMenu*>(0x1000);

// Replaces the global player, world and menu hooks with recorders for the length of one test. The
// default station has a maximum of 0, which counts as full, so building and repairing work without
// filling it first.
class ItemStationTest : public objecttest::ObjectTest {
 protected:
  ItemStationTest() {
    PutFlatMap(0, -4);
    PutStation(0, 0);
    PutSphere(1, 100);
    db::ObjectTemplateData made = Body(3);
    PutTemplate(7, made);
    PutTemplate(37, made);
    PutTemplate(111, made);
    // Each text contains its own id, so a test can tell from the wording which one the station
    // showed.
    for (int32_t id : {323, 763, 780, 785}) Table(ResourceTable::Text).Put(id, TextBytes("Text " + std::to_string(id)));
    // The hook tables are global and outlive the test. They are copied before the first change and
    // put back in the destructor, otherwise later tests would call into a fixture that is gone.
    savedServices = World_Services;
    savedPlayers = Player_Hooks;
    savedMenus = ItemStation_MenuHooks;
    Current = &player;
    Cameras.clear();
    ModeChanges.clear();
    Collected.clear();
    MenusOpened = 0;
    OpenStation = nullptr;
    player.vehicle = vehicle.get();
    vehicle->side = 2;
    Player_Hooks.first = +[]() -> ObjectPlayer* { return Current; };
    // Answers null once the player has no vehicle, which is how the station meets a user whose
    // object has been deleted.
    Player_Hooks.findByObject = +[](ObjectHandle h) -> ObjectPlayer* {
      return Current && Current->vehicle && h == Current->vehicle->handle ? Current : nullptr;
    };
    Player_Hooks.vehicleOf = +[](ObjectPlayer* p) { return static_cast<StationPlayer*>(p)->vehicle; };
    Player_Hooks.collectObject = +[](DynamicObject*, DynamicObject* o) {
      Collected.push_back(o);
      return true;
    };
    World_Services.cameraOnObject = +[](ObjectHandle h, const ShortVector& offset) {
      EXPECT_EQ(offset, kStationCameraOffset);
      Cameras.push_back({h, true});
    };
    World_Services.cameraOnVehicle = +[](ObjectHandle h) { Cameras.push_back({h, false}); };
    ItemStation_MenuHooks.open = +[](ObjectPlayer*, ItemStation* s) {
      ++MenusOpened;
      OpenStation = s;
      return kMenu;
    };
    ItemStation_MenuHooks.modeChanged = +[](ItemStationMenu*, bool, int32_t from, int32_t to) {
      ModeChanges.push_back({from, to});
    };
    // The panel deletes the menu, whose end releases the user.
    ItemStation_MenuHooks.closePanel = +[](ObjectPlayer*) {
      if (OpenStation) OpenStation->ReleaseUser();
      OpenStation = nullptr;
    };
  }
  ~ItemStationTest() override {
    World_Services = savedServices;
    Player_Hooks = savedPlayers;
    ItemStation_MenuHooks = savedMenus;
    Current = nullptr;
  }

  static std::vector<uint8_t> TextBytes(const std::string& s) { return {s.begin(), s.end() + 1}; }
  static db::ObjectTemplateData Body(uint16_t type) {
    db::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    t.graphic = 1;
    t.lists = 0x107;
    t.dynamic = db::DynamicTemplate{};
    // Half of this, 400, is the distance beyond which a docked vehicle is let go.
    t.dynamic->scale = 800;
    return t;
  }
  // The maximum at 68, the release offset at 72, the kind at 80.
  void PutStation(uint32_t maximum, uint32_t kind) {
    db::ObjectTemplateData t = Body(kItemStationType);
    db::ByteWriter w;
    // The fields run from offset 68: four bytes of maximum, three 16-bit offsets at 72 to 77, two
    // bytes of padding, then the kind at 80.
    w.U32(maximum).I16(0).I16(0).I16(300).U16(0).U32(kind);
    t.classData = w.Data();
    PutTemplate(kStationTemplate, t);
  }
  ItemStation* Make(const std::vector<db::LevelProperty>& properties = {}) {
    const int16_t p[3] = {kStationAt.x, kStationAt.y, kStationAt.z};
    GameObject* o = ObjectFactory_Create(kStationTemplate, properties.empty() ? nullptr : PropertyList(properties), p,
                                         nullptr, -1, kCreateLocal, NoObjectHandle);
    return o ? o->AsDynamic()->AsItemStation() : nullptr;
  }
  // Docked at a station whose dock point is the given point.
  ItemStation* Docked(const std::vector<db::LevelProperty>& properties = {}) {
    ItemStation* s = Make(properties);
    // The vehicle is put exactly on the dock point, so a single update is enough to dock.
    vehicle->position = s->dockPoint;
    s->Update(20000);
    EXPECT_EQ(s->user, vehicle->handle);
    return s;
  }

  StationPlayer player;
  // Held by pointer so that a test can destroy the vehicle while it is docked.
  std::unique_ptr<Vehicle> vehicle = std::make_unique<Vehicle>(3);
  WorldServices savedServices;
  PlayerHooks savedPlayers;
  ItemStationMenuHooks savedMenus;
};

db::LevelProperty U16(uint32_t key, uint16_t v) { return {key, db::PropertyU16(v)}; }

// Docking and re-arming use different distances: 257 or nearer docks, and only beyond 364 does a
// station that is not ready become ready again. In the band between, readiness stays as it was, so
// a vehicle that has just left cannot be caught again at once.
TEST_F(ItemStationTest, ItDocksCloseAndSlowAndReArmsOnlyOnceTheVehicleHasGoneFar) {
  // s = 182: 2s² = 66,248 (257.4 away), 4s² = 132,496 (364 away).
  const struct {
    const char* what;
    ShortVector offset;
    int16_t vx, vz;
    uint8_t ready;
    bool docks;
    uint8_t readyAfter;
    uint32_t rearm;
  } cases[] = {
      {"at the dock point, still", {0, 0, 0}, 0, 0, 1, true, 1, 0},
      {"257 away, at 700", {257, 0, 0}, 700, 0, 1, true, 1, 0},
      {"at 701", {0, 0, 0}, 701, 0, 1, false, 1, 0},
      {"700 across two axes", {0, 0, 0}, 420, 560, 1, true, 1, 0},
      {"258 away", {258, 0, 0}, 0, 0, 1, false, 1, 0},
      // The height counts half: 500 up is 250.
      {"500 above", {0, 500, 0}, 0, 0, 1, true, 1, 0},
      {"not ready, at the point", {0, 0, 0}, 0, 0, 0, false, 0, 0},
      {"not ready, 364 away", {364, 0, 0}, 0, 0, 0, false, 0, 0},
      // sqrt(365² - 3s²) x 50 = sqrt(33,853) x 50 = 183 x 50.
      {"365 away re-arms", {365, 0, 0}, 0, 0, 0, false, 1, 9150},
      {"far away: at most 2 s", {30000, 0, 30000}, 0, 0, 0, false, 1, 2000000},
  };
  for (const auto& c : cases) {
    ItemStation* s = Make();
    s->ready = c.ready;
    // The farthest case puts the vehicle at x 31,000 and z 32,000, still within 16 bits. It is
    // about 42,426 away, which at 50 µs a unit would give over 2.1 s, so the cap of 2 s applies.
    vehicle->position = {static_cast<int16_t>(s->dockPoint.x + c.offset.x),
                         static_cast<int16_t>(s->dockPoint.y + c.offset.y),
                         static_cast<int16_t>(s->dockPoint.z + c.offset.z)};
    vehicle->velocity = {c.vx, 0, c.vz};
    // IsDocking is more than a query: it also updates ready and rearmTimer, which is why both are
    // read after the call.
    EXPECT_EQ(s->IsDocking(vehicle.get()), c.docks) << c.what;
    EXPECT_EQ(s->ready, c.readyAfter) << c.what;
    EXPECT_EQ(s->rearmTimer, c.rearm) << c.what;
  }
}

TEST_F(ItemStationTest, BeforeItsModelIsDrawnItDocksAtTheStationNotAtTheOrigin) {
  ItemStation* s = Make();
  EXPECT_EQ(s->dockPoint, kStationAt);
  // The origin is about 2236 from the station, far outside docking range, so docking here would
  // mean the dock point had been taken as zero.
  vehicle->position = {0, 0, 0};
  s->Update(20000);
  EXPECT_EQ(s->user, NoObjectHandle);
  EXPECT_EQ(MenusOpened, 0);
  vehicle->position = kStationAt;
  // The step is as long as whatever wait the first look left in rearmTimer, so the station looks
  // again within this update.
  s->Update(s->rearmTimer);
  EXPECT_EQ(s->user, vehicle->handle);
  EXPECT_EQ(MenusOpened, 1);
}

TEST_F(ItemStationTest, DockingOpensTheMenuMergesTheItemsAndMarksTheHints) {
  ItemStation* s = Make({U16(23, 18), U16(24, 17)});
  // Item 5 is known to the player but not set on the station, which shows that the merge works
  // both ways: the player learns 18 and 17, and the station offers 5.
  player.known.Add(5);
  vehicle->position = s->dockPoint;
  s->Update(20000);
  EXPECT_EQ(player.menuObject, s->handle);
  EXPECT_EQ(s->menu, kMenu);
  EXPECT_TRUE(player.known.Contains(18));
  EXPECT_TRUE(player.known.Contains(17));
  // The offered items are the player's set now.
  EXPECT_TRUE(s->offered.Contains(5));
  EXPECT_EQ(player.hints, (std::vector<StationPlayer::Hint>{{3, true}, {4, true}, {38, true}}));
}

TEST_F(ItemStationTest, OnlyItsOwnSideOrNeutralStationsServeTheVehicle) {
  const struct {
    int32_t stationSide;
    bool serves;
    bool hint29;
  } cases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {18, false, true}, {5, false, false}};
  for (const auto& c : cases) {
    player.texts.clear();
    player.hints.clear();
    ItemStation* s = Make();
    s->side = c.stationSide;
    // Called directly, without the distance and speed check, so that the side alone decides. The
    // vehicle's side is 2.
    s->OpenMenu(vehicle.get());
    EXPECT_EQ(s->user != NoObjectHandle, c.serves) << c.stationSide;
    // A refusal leaves the station not ready. It therefore does not repeat its message at each
    // update while the vehicle stands there.
    EXPECT_EQ(s->ready, c.serves ? 1 : 0) << c.stationSide;
    EXPECT_EQ(player.texts, c.serves ? std::vector<std::string>{} : std::vector<std::string>{"Text 763"});
    // Only the first hint is examined, because a station that serves raises hints of its own. Side
    // 18 is the one refusal that brings hint 29; side 5 gives just the text.
    EXPECT_EQ(!player.hints.empty() && player.hints[0].hint == 29, c.hint29) << c.stationSide;
    if (c.serves) s->ReleaseUser();
  }
}

TEST_F(ItemStationTest, ItPullsTheDockedVehicleShowsItselfAndLetsGoWhenItLeaves) {
  ItemStation* s = Docked();
  Cameras.clear();
  // Per axis (dt x offset) >> 19, at most 16; no bound below.
  vehicle->position = {static_cast<int16_t>(s->dockPoint.x - 300), s->dockPoint.y,
                       static_cast<int16_t>(s->dockPoint.z + 100)};
  s->Update(20000);
  EXPECT_EQ(vehicle->position.x, s->dockPoint.x - 300 + 11);  // 20000 x 300 >> 19 = 11
  // The shift rounds towards minus infinity, so a pull in the negative direction is up to one unit
  // stronger than the same pull in the positive.
  EXPECT_EQ(vehicle->position.z, s->dockPoint.z + 100 - 4);   // floor(-3.8)
  s->Update(100000);
  // Without the limit the step would be 100000 x 289 >> 19 = 55.
  EXPECT_EQ(vehicle->position.x, s->dockPoint.x - 289 + 16);
  EXPECT_EQ(vehicle->position.z, s->dockPoint.z + 96 - 19);  // floor(-18.3): no lower bound
  // One camera call for each docked update. The calls made while docking were cleared above.
  ASSERT_EQ(Cameras.size(), 2u);
  EXPECT_EQ(Cameras[0].target, s->handle);
  EXPECT_TRUE(Cameras[0].onStation);
  // Beyond half the station's scale (400): undocked, the camera back on the
  // vehicle, docking held off.
  vehicle->position = {static_cast<int16_t>(s->dockPoint.x + 401), s->dockPoint.y, s->dockPoint.z};
  s->Update(20000);
  EXPECT_EQ(s->user, NoObjectHandle);
  EXPECT_EQ(s->ready, 0);
  EXPECT_EQ(player.menuObject, NoObjectHandle);
  EXPECT_EQ(Cameras.back().target, vehicle->handle);
  EXPECT_FALSE(Cameras.back().onStation);
  // Standing by it does not dock again; signal 6 re-arms it.
  vehicle->position = s->dockPoint;
  s->Update(20000);
  EXPECT_EQ(s->user, NoObjectHandle);
  // Leaving set ready to 0, and the vehicle never went beyond the re-arm distance, so without the
  // signal the station would go on ignoring it.
  EXPECT_EQ(s->HandleSignal(nullptr, 0, 6, 0), 1);
  s->Update(20000);
  EXPECT_EQ(s->user, vehicle->handle);
}

TEST_F(ItemStationTest, AVehicleThatIsGoneOrDeadUndocks) {
  ItemStation* s = Docked();
  vehicle->lifeState = 2;
  s->Update(20000);
  EXPECT_EQ(s->user, NoObjectHandle);
  vehicle->lifeState = 3;
  // Undocking left the station not ready, so it is re-armed by hand before the second half can
  // dock the same vehicle again.
  s->HandleSignal(nullptr, 0, 6, 0);
  s->Update(20000);
  ASSERT_EQ(s->user, vehicle->handle);
  vehicle.reset();
  // The player holds a plain pointer, which dangles after the reset. Once it is null, the hooks
  // find no player for the old handle, and the station must still release its user and menu.
  player.vehicle = nullptr;
  s->Update(20000);
  EXPECT_EQ(s->user, NoObjectHandle);
  EXPECT_EQ(s->menu, nullptr);
}

// Follows one purchase through the modes, driven by time alone once building starts: 3 s of
// building, 2 s of finishing, 2 s of delivery and 2 s of cool-down.
TEST_F(ItemStationTest, ABoughtItemIsBuiltFinishedHandedOverAndCooledDown) {
  // Capacity 0 counts as full: it builds, and repairs.
  ItemStation* s = Docked({U16(23, 18)});
  s->SetMode(kStationProducts, false);
  const int32_t entry = 4;  // item 18: 3 s, prices 0/2/5/1
  ASSERT_EQ(s->GetEntry(entry)->item, 18u);
  s->SetProduct(*s->GetEntry(entry), false);
  // The product has to be chosen before this, since the duration checked next is that item's 3 s.
  s->SetMode(kStationBuilding, false);
  EXPECT_EQ(s->buildDuration, 3000000u);
  for (int i = 0; i < 74; ++i) s->Update(40000);  // 2.96 s
  EXPECT_EQ(s->mode, kStationBuilding);
  // Both times are shifted down first so that the product with 65535 fits in 32 bits. Here it is
  // 65535 x 722 / 732 = 64639.
  EXPECT_EQ(s->ProgressA(), 65535u * (2960000 >> 12) / (3000000 >> 12));
  s->Update(40000);
  EXPECT_EQ(s->mode, kStationFinishing);
  EXPECT_EQ(s->ProgressA(), 65535);
  for (int i = 0; i < 50; ++i) s->Update(40000);
  EXPECT_EQ(s->mode, kStationDelivery);
  EXPECT_EQ(s->ProgressB(), 65535);
  EXPECT_TRUE(player.given.empty());
  // Fifty updates make exactly 2 s; the fifty-first goes past it. The item is handed over during
  // the delivery, not on entering it.
  for (int i = 0; i < 51; ++i) s->Update(40000);  // past 2 s
  EXPECT_EQ(player.given, (std::vector<std::pair<uint32_t, int32_t>>{{18, 0}}));
  EXPECT_EQ(s->productKind, 0u);
  // The product was cleared by the hand-over, and it takes one more update for the station to
  // notice and start cooling down.
  s->Update(40000);
  EXPECT_EQ(s->mode, kStationCoolDown);
  EXPECT_EQ(s->coolDownTimer, 2000000u);
  s->Update(500000);
  // During the cool-down the progress runs backwards, following the time left: 65535 x 366 / 488 =
  // 49151, three quarters.
  EXPECT_EQ(s->ProgressA(), 65535u * (1500000 >> 12) / (2000000 >> 12));
  s->Update(1500000);
  // Item 18 is owned now and not repeatable: with nothing left to offer the
  // menu closed when the cool-down began.
  EXPECT_EQ(s->user, NoObjectHandle);
  EXPECT_EQ(s->mode, kStationMain);
  EXPECT_EQ(s->ProgressA(), 0);
  EXPECT_EQ(s->ProgressB(), 0);
  // The return from 6 to 0 is absent, because no menu was left to be told of it.
  const std::vector<std::pair<int32_t, int32_t>> moves = {{0, 1}, {1, 3}, {3, 4}, {4, 5}, {5, 6}};
  EXPECT_EQ(ModeChanges, moves);
}

TEST_F(ItemStationTest, ANotFullStationStopsBuildingButTheFrameStillCounts) {
  PutStation(3, 0);
  ItemStation* s = Docked();
  s->SetProduct(*s->GetEntry(4), false);
  s->SetMode(kStationBuilding, false);
  s->Update(40000);
  // With a maximum of 3 and nothing stored, the station falls back to its main mode. The step is
  // added to buildElapsed all the same, so the 40,000 remains.
  EXPECT_EQ(s->mode, kStationMain);
  EXPECT_EQ(s->buildElapsed, 40000u);
}

TEST_F(ItemStationTest, ProgressShiftsByFourBitsMoreForLongBuilds) {
  ItemStation* s = Make();
  s->SetMode(kStationBuilding, false);
  // 2^29, with an elapsed time of 2^28 at the switch between the shifts. Shifted by 16 they become
  // 8192 and 4096, giving 65535 x 4096 / 8192 = 32767.
  s->buildDuration = 536870912;
  s->buildElapsed = 268435456;
  s->Update(0);
  EXPECT_EQ(s->ProgressA(), 32767);
  s->buildElapsed = 268435455;
  // A step of 0 recalculates the progress without moving the time. One below the switch, the shift
  // is still 12, and 65535 x 65535 = 4,294,836,225 just fits in an unsigned 32-bit value.
  s->Update(0);
  EXPECT_EQ(s->ProgressA(), 65535u * (268435455u >> 12) / (536870912u >> 12));
}

TEST_F(ItemStationTest, TheFullStationRepairsADamagedVehicle) {
  ItemStation* s = Docked();
  vehicle->maxHitPoints = 1000;
  vehicle->hitPoints = 1000;
  // At full hit points nothing may be given, though the station is full and the vehicle docked.
  // The repair must depend on the damage.
  s->Update(20000);
  EXPECT_TRUE(player.given.empty());
  vehicle->hitPoints = 900;
  s->Update(20000);
  EXPECT_EQ(player.given, (std::vector<std::pair<uint32_t, int32_t>>{{4, 10}}));
}

TEST_F(ItemStationTest, ObjectsTheHoldCannotTakeAreMadeBehindTheDockPoint) {
  ItemStation* s = Docked();
  // Reduced after docking so that the product, which yields two objects, no longer fits.
  vehicle->hold.capacity = 1;
  const ItemStationEntry pods{109, 7, 678, 2, 5, 1, 0, 4, 2, 1, {}};
  s->SetProduct(pods, true);
  // Starts at finishing to skip the build time; fifty updates of 40 ms then complete its 2 s.
  s->SetMode(kStationFinishing, false);
  for (int i = 0; i < 50; ++i) s->Update(40000);
  ASSERT_EQ(s->mode, kStationDelivery);
  EXPECT_EQ(player.texts, std::vector<std::string>{"Text 323"});
  for (int i = 0; i < 51; ++i) s->Update(40000);
  EXPECT_EQ(s->productKind, 0u);
  std::vector<DynamicObject*> made;
  for (auto* o : objecttest::Owners(Objects().physical))
    if (o->templateId == 7 || o->templateId == 37) made.push_back(o->AsDynamic());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->templateId, 7);
  EXPECT_EQ(made[1]->templateId, 37);
  for (DynamicObject* o : made) {
    EXPECT_EQ(o->side, 0);
    const int32_t back = s->dockPoint.z - o->position.z;  // the station's z axis is the world's
    // The objects may lie anywhere from 200 to 327 behind the dock point, so the check is on a
    // range and not on one position.
    EXPECT_GE(back, 200);
    EXPECT_LE(back, 327);
  }
}

TEST_F(ItemStationTest, SignalsSixThirteenAndTwentyFour) {
  PutStation(3, 0);
  ItemStation* s = Make();
  // The maximum of 3 leaves room for this count of 2, giving signal 13 something to empty.
  s->AddCount(2);
  s->side = 4;
  s->HandleSignal(nullptr, 0, 13, 0);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(s->side, 0);
  EXPECT_EQ(player.texts, std::vector<std::string>{"Text 780"});
  // An empty one says nothing.
  s->HandleSignal(nullptr, 0, 13, 0);
  EXPECT_EQ(player.texts.size(), 1u);

  ItemStation* docked = Docked();
  docked->SetMode(kStationAllocation, false);
  EXPECT_EQ(docked->HandleSignal(nullptr, 0, 24, 0), 1);
  // Signal 24 steps back one level at a time: from another mode it returns to the main mode and
  // keeps the vehicle docked, and from the main mode it undocks.
  EXPECT_EQ(docked->mode, kStationMain);
  EXPECT_EQ(docked->user, vehicle->handle);
  docked->HandleSignal(nullptr, 0, 24, 0);
  EXPECT_EQ(docked->user, NoObjectHandle);
}

TEST_F(ItemStationTest, TheListsByKindAndWhatIsOffered) {
  const struct {
    uint32_t kind;
    int32_t entries;
  } cases[] = {{0, 30}, {1, 32}, {2, 18}};
  for (const auto& c : cases) {
    PutStation(0, c.kind);
    ItemStation* s = Make();
    int32_t n = 0;
    while (s->GetEntry(n) && s->GetEntry(n)->text != kStationEntryEnd) ++n;
    EXPECT_EQ(n, c.entries) << c.kind;
  }
  PutStation(0, 0);
  ItemStation* s = Docked({U16(23, 18), U16(24, 17), U16(25, 37)});
  EXPECT_EQ(s->CountOffers(), 3);
  player.owned.Add(18);
  player.owned.Add(37);  // repeatable: still offered
  // Of 18, 17 and 37, only 18 drops out: it is owned and not repeatable, while 17 is not owned
  // yet.
  EXPECT_EQ(s->CountOffers(), 2);
}

TEST_F(ItemStationTest, AWeaponIsRefusedOnlyAtTheLevelTheVehicleHas) {
  const ItemStationEntry weapon{37, 9, 494, 8, 3, 1, 0, 0, 2, 0, {}};
  const ItemStationEntry other{18, 9, 420, 0, 3, 0, 0, 2, 5, 1, {}};
  // One level below, the weapon is still on offer; at 8 it is refused. The second entry has
  // nothing to do with that level and stays available.
  player.weaponEightLevel = 7;
  EXPECT_TRUE(ItemStation_CanOffer(weapon, &player));
  player.weaponEightLevel = 8;
  EXPECT_FALSE(ItemStation_CanOffer(weapon, &player));
  EXPECT_TRUE(ItemStation_CanOffer(other, &player));
}

TEST_F(ItemStationTest, TheClassDataGoesOverAndAnUnknownOrShortRecordChangesNothing) {
  ItemStation* s = Docked();
  s->SetMode(kStationFinishing, false);
  s->animation[3] = 65535;
  s->animation[4] = 1234;
  uint8_t buffer[16] = {};
  const int16_t n = s->WriteNetExtra(buffer, sizeof buffer);
  // Two bytes of header, two for progress B's 1234 and four for the user's handle. Progress A at
  // 65535 takes no bytes of its own, as the header alone can express it.
  ASSERT_EQ(n, 2 + 2 + 4);
  EXPECT_EQ(s->WriteNetExtra(buffer, n - 1), -1);
  // Written again, because the attempt with a buffer one byte too small may have left it partly
  // filled.
  s->WriteNetExtra(buffer, sizeof buffer);
  ItemStation* ghost = Make();
  ghost->ReadNetExtra(buffer, n);
  EXPECT_EQ(ghost->mode, kStationFinishing);
  EXPECT_EQ(ghost->ProgressA(), 65535);
  EXPECT_EQ(ghost->ProgressB(), 1234);
  EXPECT_EQ(ghost->user, vehicle->handle);

  const struct {
    const char* what;
    std::vector<uint8_t> record;
  } refused[] = {
      {"mode 7", {0x00, 0x07}},
      {"progress A's fourth form", {0x00, 0x18}},
      {"progress A's u16 cut short", {0x00, 0x09, 0x01}},
      {"the user cut short", {0x00, 0x80, 1, 2, 3}},
  };
  for (const auto& c : refused) {
    ItemStation* t = Make();
    // A value other than zero, so that a refused record that still cleared the progress would be
    // noticed.
    t->animation[4] = 77;
    // The second byte holds the mode in its low three bits, progress A's form in the next two and
    // the user flag in the top bit: 0x18 is form 3, and 0x80 announces four bytes of which three
    // follow. The whole record has to be checked before anything is stored, since a fault may come
    // at its very end.
    t->ReadNetExtra(c.record.data(), static_cast<int32_t>(c.record.size()));
    EXPECT_EQ(t->mode, kStationMain) << c.what;
    EXPECT_EQ(t->ProgressB(), 77) << c.what;
    EXPECT_EQ(t->user, NoObjectHandle) << c.what;
  }
}

}  // namespace
