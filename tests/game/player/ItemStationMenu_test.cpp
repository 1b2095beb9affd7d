// The item station's menu on a small fixture: a station in a world, the
// local player's vehicle docked at it and the menu in the player's side
// panel. Its pages by mode, the locked allocation lines, the item routines
// with their sounds and messages, the rebuild on a mode change and the
// station known by handle.
#include "game/player/ItemStationMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/creatures/WorkerCreature.h"
#include "game/machines/ItemStation.h"
#include "game/sound/SoundEffect.h"
#include "tests/game/player/VehicleFixture.h"

namespace {

using vehicletest::VehicleTest;

constexpr int32_t kSounds[] = {2, 3, 4, 5, 23};

class ItemStationMenuTest : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    ItemStationMenu_Register();
    for (int32_t id : kSounds) Table(ResourceTable::SoundFX).Put(id, std::vector<uint8_t>(16, uint8_t(id)));
    for (int32_t id : {768, 771, 772, 785}) PutText(id, "T" + std::to_string(id));
    player->panels.boxesHidden = 0;
    vehicle = Vehicle(kFormBuggy, {0, 128, 0});
    station = new ItemStation;
    station->position = {0, 128, 600};
    station->maximum = 5;
    station->count = 5;
    station->user = vehicle->handle;
  }
  void TearDown() override {
    player->panels.CloseAll();
    SoundEffect_DestroyAll();
    VehicleTest::TearDown();
  }

  void PutText(int32_t id, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    Table(ResourceTable::Text).Put(id, bytes);
  }

  ItemStationMenu* Open() {
    ItemStationMenu* menu = ItemStationMenu_Create(player, station);
    station->menu = menu;
    return menu;
  }
  Menu* Top() const { return player->panels.menuPanel ? player->panels.menuPanel->Top() : nullptr; }

  // The Text ids of the items drawn as plain text, in order.
  static std::vector<uint32_t> Texts(const Menu* menu, uint32_t from, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = from; i < from + count && i < menu->itemCount; ++i)
      out.push_back(menu->items[i].draw == MenuItem_DrawText ? menu->items[i].drawA : 0);
    return out;
  }

  // The sounds played since the last call: id and pitch.
  std::multimap<int32_t, uint32_t> Played() {
    std::multimap<int32_t, uint32_t> out;
    for (const SoundEffect* s = SoundEffect_First(); s; s = s->next)
      for (int32_t id : kSounds)
        if (static_cast<const void*>(s->sample) == Resource_Entry(ResourceTable::SoundFX, id))
          out.emplace(id, s->pitch);
    SoundEffect_DestroyAll();
    return out;
  }

  std::string LastMessage() const { return player->panels.lastText; }

  // Runs the panels until the menu panel has slid out and gone.
  void RunPanelsOut() {
    for (int i = 0; i < 200 && player->panels.menuPanel; ++i) player->panels.Update(20000, 0);
  }

  PlayerVehicle* vehicle = nullptr;
  ItemStation* station = nullptr;  // the world's
};

// What each mode's page holds: the title, the header, the list and the
// exit entry in their groups, and the first selection.
TEST_F(ItemStationMenuTest, EachModeBuildsItsGroupsAndFirstSelection) {
  struct Case {
    int32_t mode, maximum, count, kind;
    uint32_t title;
    uint32_t header;  // its Text when drawn as text, else 0
    std::vector<uint32_t> list;
    uint32_t exits;
    int32_t selected;
  };
  const std::vector<uint32_t> lines(7, 0);
  const Case cases[] = {
      {0, 5, 2, 0, 758, 0, {784, 773, 762}, 0, 2},
      {0, 5, 0, 0, 758, 0, {784, 762}, 0, 2},
      {0, 5, 5, 0, 758, 776, {760, 761, 773, 762}, 0, 2},
      {0, 0, 0, 1, 759, 776, {760, 761, 762}, 0, 2},
      {0, 5, 5, 2, 758, 776, {760, 761, 773, 762}, 0, 2},
      {2, 5, 5, 0, 758, 0, lines, 1, 2},
      {3, 5, 5, 0, 758, 0, {}, 0, 1},
      {4, 5, 5, 0, 758, 0, {}, 0, 1},
      {5, 5, 5, 0, 758, 0, {}, 0, 1},
      {6, 5, 5, 0, 758, 770, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.count << "/" << c.maximum << ", kind " << c.kind);
    station->mode = c.mode;
    station->maximum = c.maximum;
    station->count = c.count;
    station->kind = c.kind;
    // A menu that goes without being replaced undocks its user.
    station->user = vehicle->handle;
    ItemStationMenu menu(station);
    const auto n = static_cast<uint32_t>(c.list.size());
    ASSERT_EQ(menu.itemCount, 2 + n + c.exits);
    EXPECT_EQ(menu.items[0].drawA, c.title);
    EXPECT_NE(menu.items[0].flags & kItemLabel, 0u);
    EXPECT_NE(menu.items[1].flags & kItemLabel, 0u);
    if (c.header) {
      EXPECT_EQ(Texts(&menu, 1, 1), std::vector<uint32_t>{c.header});
    } else {
      EXPECT_NE(menu.items[1].draw, MenuItem_DrawText);
    }
    EXPECT_EQ(Texts(&menu, 2, n), c.list);
    if (c.exits) {
      EXPECT_EQ(Texts(&menu, 2 + n, 1), std::vector<uint32_t>{774});
    }
    EXPECT_EQ(menu.selected, c.selected);
    // Title, header, list (at most 8 rows) and exit, then the end mark.
    const MenuGroup* g = menu.groups;
    EXPECT_EQ(g[0].itemCount, 1);
    EXPECT_EQ(g[0].y, 100);
    EXPECT_EQ(g[1].itemCount, 1);
    EXPECT_EQ(g[1].y, 200);
    EXPECT_EQ(g[2].itemCount, n);
    EXPECT_EQ(g[2].visibleRows, std::min<uint32_t>(n, 8));
    EXPECT_EQ(g[2].y, 380);
    EXPECT_EQ(g[3].itemCount, c.exits);
    EXPECT_EQ(g[3].y, 900);
    EXPECT_EQ(g[4].flags, 0);
  }
}

TEST_F(ItemStationMenuTest, AUserWithoutAPlayerGetsAnEmptyMenu) {
  station->user = NoObjectHandle;
  ItemStationMenu menu(station);
  EXPECT_EQ(menu.itemCount, 0u);
  menu.HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(ItemStationMenu_Create(player, station), nullptr);
}

// Line k opens with items 50, 155, 152, 161, 160, 37 and 0 (always held);
// a locked line is greyed and a label, so the selection passes it by.
TEST_F(ItemStationMenuTest, AllocationLinesAreLockedUntilTheirItemIsHeld) {
  station->mode = kStationAllocation;
  struct Case {
    std::vector<uint32_t> items;
    std::vector<bool> open;
  };
  const Case cases[] = {
      {{}, {false, false, false, false, false, false, true}},
      {{50, 160}, {true, false, false, false, true, false, true}},
      {{50, 155, 152, 161, 160, 37}, {true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    Items({});
    for (uint32_t id : c.items) player->SetItemBit(id);
    station->mode = kStationAllocation;
    station->user = vehicle->handle;
    ItemStationMenu menu(station);
    ASSERT_EQ(menu.itemCount, 10u);
    for (uint32_t k = 0; k < 7; ++k) {
      SCOPED_TRACE(k);
      const uint32_t flags = menu.items[2 + k].flags;
      EXPECT_EQ((flags & (kItemHighlight | kItemLabel)) == 0, c.open[k]);
      EXPECT_EQ(menu.items[2 + k].actionA, k);
    }
  }
}

// Action 3 raises counter k by one point when it is below 100 and a point
// is left; action 2 shows hint 40 once.
TEST_F(ItemStationMenuTest, AnAllocationStepSpendsOnePointUpToAHundred) {
  Items({50});
  station->mode = kStationAllocation;
  struct Case {
    int8_t counter;
    int32_t points;
    int8_t counterAfter;
    int32_t pointsAfter;
  };
  const Case cases[] = {{5, 3, 6, 2}, {99, 1, 100, 0}, {100, 4, 100, 4}, {5, 0, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.counter) << " with " << c.points);
    player->options[0] = c.counter;
    player->counter1 = c.points;
    station->mode = kStationAllocation;
    station->user = vehicle->handle;
    ItemStationMenu menu(station);
    menu.selected = 2;  // line 0
    menu.HandleInput(kMenuActionRight, 0);
    EXPECT_EQ(player->options[0], c.counterAfter);
    EXPECT_EQ(player->counter1, c.pointsAfter);
  }
  EXPECT_FALSE(player->HasSeenHint(40));
  station->mode = kStationAllocation;
  station->user = vehicle->handle;
  ItemStationMenu menu(station);
  menu.selected = 2;
  menu.HandleInput(kMenuActionLeft, 0);
  EXPECT_TRUE(player->HasSeenHint(40));
  EXPECT_EQ(player->options[0], 5);
}

TEST_F(ItemStationMenuTest, InputPlaysItsSoundAtTheStation) {
  const std::pair<int32_t, int32_t> cases[] = {
      {kMenuActionUp, 2}, {kMenuActionDown, 2}, {kMenuActionLeft, 3}, {kMenuActionRight, 5}, {kMenuActionSelect, 0}};
  station->mode = kStationCoolDown;  // nothing to select
  ItemStationMenu menu(station);
  Played();
  for (const auto& [action, sound] : cases) {
    SCOPED_TRACE(action);
    menu.HandleInput(action, 0);
    const auto played = Played();
    if (sound) {
      ASSERT_EQ(played.size(), 1u);
      EXPECT_EQ(played.begin()->first, sound);
    } else {
      EXPECT_TRUE(played.empty());
    }
  }
}

// Without force, the same mode and a move between 4 and 5 keep the menu;
// any other change, or force, builds a new one in its place on the panel.
TEST_F(ItemStationMenuTest, AModeChangeRebuildsTheMenuOnItsStack) {
  struct Case {
    int32_t from, to;
    bool force, rebuilt;
  };
  const Case cases[] = {{4, 5, false, false}, {5, 4, false, false}, {5, 6, false, true}, {3, 3, false, false},
                        {3, 3, true, true},   {4, 5, true, true},   {0, 1, false, true}, {3, 4, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << (c.force ? " forced" : ""));
    station->mode = c.from;
    ItemStationMenu* first = Open();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(Top(), first);
    station->SetMode(c.to, c.force);
    EXPECT_EQ(Top() != first, c.rebuilt);
    EXPECT_EQ(station->menu, Top());
    EXPECT_EQ(player->panels.menuPanel->Depth(), 1u);
    // A rebuild undocks nobody.
    EXPECT_EQ(station->user, vehicle->handle);
    player->panels.CloseAll();
    station->menu = nullptr;
    station->user = vehicle->handle;
  }
}

TEST_F(ItemStationMenuTest, ClosingTheMenuReleasesTheUser) {
  station->mode = kStationMain;
  ItemStationMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(player->panels.menuOpen, 1);
  // Close, the main page's last entry.
  menu->selected = static_cast<int32_t>(menu->itemCount) - 1;
  ASSERT_EQ(menu->items[menu->selected].drawA, 762u);
  menu->HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(player->panels.menuOpen, 0);
  RunPanelsOut();
  EXPECT_EQ(station->menu, nullptr);
  EXPECT_EQ(station->user, NoObjectHandle);
}

// In the product list and on the allocation page, the exit entry goes back
// to the main page (a rebuild, not an undocking).
TEST_F(ItemStationMenuTest, ExitGoesBackToTheMainPage) {
  Items({50});
  for (int32_t mode : {kStationProducts, kStationAllocation}) {
    SCOPED_TRACE(mode);
    station->mode = mode;
    ItemStationMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    menu->selected = static_cast<int32_t>(menu->itemCount) - 1;
    ASSERT_EQ(menu->items[menu->selected].drawA, 774u);
    menu->HandleInput(kMenuActionSelect, 0);
    EXPECT_EQ(station->mode, kStationMain);
    EXPECT_NE(Top(), menu);
    EXPECT_EQ(Texts(Top(), 2, 2), (std::vector<uint32_t>{760, 761}));
    EXPECT_EQ(player->panels.menuOpen, 1);
    EXPECT_EQ(station->user, vehicle->handle);
    player->panels.CloseAll();
    station->user = vehicle->handle;
  }
}

TEST_F(ItemStationMenuTest, TheAllocationEntryShowsHint39Once) {
  ItemStationMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  menu->selected = 3;
  ASSERT_EQ(menu->items[3].drawA, 761u);
  menu->HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(station->mode, kStationAllocation);
  EXPECT_TRUE(player->HasSeenHint(39));
}

// A station that goes while its menu is open closes the menu, which then
// releases nobody.
TEST_F(ItemStationMenuTest, AGoneStationClosesItsMenu) {
  ItemStationMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  delete station;
  station = nullptr;
  EXPECT_EQ(menu->GetStation(), nullptr);
  menu->HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(&player->panels));
  menu->Draw(nullptr, nullptr, nullptr, reinterpret_cast<uintptr_t>(&player->panels));
  EXPECT_EQ(player->panels.menuOpen, 0);
  RunPanelsOut();
  EXPECT_EQ(player->panels.menuPanel, nullptr);
}

// The carried workers go in from the last held on until the station is
// full; one the station refuses stops the delivery with Text 785.
TEST_F(ItemStationMenuTest, DeliveringWorkersFillsTheStation) {
  struct Case {
    int32_t maximum, count;
    bool ghostLast;
    int32_t countAfter, stillHeld;
    std::string message;
  };
  const Case cases[] = {
      {5, 0, false, 3, 0, ""},
      {5, 3, false, 5, 1, ""},
      {5, 0, true, 0, 3, "T785"},
      {5, 5, false, 5, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << "/" << c.maximum << (c.ghostLast ? ", a ghost" : ""));
    station->maximum = c.maximum;
    station->count = c.count;
    station->mode = kStationMain;
    player->panels.lastText.clear();
    std::vector<WorkerCreature*> workers;
    for (int i = 0; i < 3; ++i) {
      auto* w = new WorkerCreature;
      w->position = {static_cast<int16_t>(100 * i), 128, 0};
      w->flags |= kFlagControllable;
      ASSERT_TRUE(vehicle->heldObjects.Take(vehicle->handle, w));
      workers.push_back(w);
    }
    if (c.ghostLast) workers[2]->flags |= kFlagGhost;
    ItemStationMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    menu->selected = 2;
    ASSERT_EQ(menu->items[2].drawA, c.count == c.maximum ? 760u : 784u);
    menu->HandleInput(kMenuActionSelect, 0);
    EXPECT_EQ(station->count, c.countAfter);
    int32_t held = 0;
    for (WorkerCreature* w : workers) held += (w->flags & kFlagControllable) != 0;  // a worker taken in is killed
    EXPECT_EQ(held, c.stillHeld);
    EXPECT_EQ(LastMessage(), c.message);
    player->panels.CloseAll();
    station->user = vehicle->handle;
    for (WorkerCreature* w : workers) delete w;
    vehicle->heldObjects.Compact();
  }
}

// Level 22's station: a kind-0 station offering items 18, 17 and 2. Its
// list runs in entry order: item 18 (a common entry, 0/2/5/1), then the
// kind list's item 2 (free) and item 17 (0/2/0/0); an owned item that is
// not repeatable is not offered, and a line the player cannot pay for is
// greyed.
TEST_F(ItemStationMenuTest, TheProductListGreysWhatThePlayerCannotPay) {
  struct Case {
    int32_t r1, r2, r3;
    std::vector<uint32_t> owned;
    std::vector<uint16_t> items;
    std::vector<bool> greyed;
  };
  const Case cases[] = {
      {2, 5, 1, {}, {18, 2, 17}, {false, false, false}},
      {1, 5, 1, {}, {18, 2, 17}, {true, false, true}},
      {2, 4, 1, {2}, {18, 17}, {true, false}},
      {0, 0, 0, {18, 17, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << "/" << c.r2 << "/" << c.r3);
    Items({});
    for (uint32_t id : c.owned) player->SetItemBit(id);
    player->counters[0] = c.r1, player->counters[1] = c.r2, player->counters[2] = c.r3;
    station->offered.Clear();
    for (uint32_t id : {18u, 17u, 2u}) station->offered.Add(id);
    station->mode = kStationProducts;
    station->user = vehicle->handle;
    ItemStationMenu menu(station);
    const auto n = static_cast<uint32_t>(c.items.size());
    ASSERT_EQ(menu.itemCount, 3 + n);
    EXPECT_EQ(menu.groups[2].itemCount, n);
    EXPECT_EQ(menu.selected, 2);  // the first product, else the exit
    for (uint32_t k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      const MenuItem& line = menu.items[2 + k];
      const auto* entry = reinterpret_cast<const ItemStationEntry*>(line.drawB);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->item & 0xFFFF, c.items[k]);
      EXPECT_EQ(station->GetEntry(static_cast<int32_t>(line.actionA)), entry);
      EXPECT_EQ((line.flags & kItemHighlight) != 0, c.greyed[k]);
      EXPECT_EQ(line.flags & kItemLabel, 0u);
    }
    EXPECT_EQ(Texts(&menu, 2 + n, 1), std::vector<uint32_t>{774});
  }
}

// Buying item 18 (0/2/5/1, 3 s): a station that is not full (capacity 0
// counts as full) refuses with sound 4 and Text 768; a short resource
// costs nothing and shows Text 771 and hint 7; paid, sounds 5 and 23 (at
// a quarter pitch) play and the station builds it.
TEST_F(ItemStationMenuTest, BuyingNeedsAFullStationAndTheFourPrices) {
  struct Case {
    const char* name;
    int32_t maximum, count;
    int32_t r1, r2, r3;
    std::multimap<int32_t, uint32_t> sounds;
    std::string message;
    bool hint7;
    int32_t mode;
    int32_t r1After, r2After, r3After;
  };
  const Case cases[] = {
      {"not full", 5, 3, 2, 5, 1, {{4, 0x10000}}, "T768", false, kStationProducts, 2, 5, 1},
      {"short", 5, 5, 1, 5, 1, {{4, 0x10000}}, "T771", true, kStationProducts, 1, 5, 1},
      {"paid", 5, 5, 2, 5, 1, {{5, 0x10000}, {23, 0x4000}}, "", false, kStationBuilding, 0, 0, 0},
      {"capacity 0", 0, 0, 3, 6, 2, {{5, 0x10000}, {23, 0x4000}}, "", false, kStationBuilding, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->counters[0] = c.r1, player->counters[1] = c.r2, player->counters[2] = c.r3;
    player->seenHints[0] = 0;
    player->panels.lastText.clear();
    station->maximum = c.maximum;
    station->count = c.count;
    station->offered.Add(18);
    station->mode = kStationProducts;
    station->user = vehicle->handle;
    ItemStationMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    menu->selected = 2;
    Played();
    menu->HandleInput(kMenuActionSelect, 0);
    EXPECT_EQ(Played(), c.sounds);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(player->HasSeenHint(7), c.hint7);
    EXPECT_EQ(station->mode, c.mode);
    EXPECT_EQ(player->counters[0], c.r1After);
    EXPECT_EQ(player->counters[1], c.r2After);
    EXPECT_EQ(player->counters[2], c.r3After);
    if (c.mode == kStationBuilding) {
      EXPECT_EQ(station->productItem, 18);
      EXPECT_EQ(station->buildDuration, 3000000u);
      // The building page took the product list's place.
      EXPECT_NE(Top(), menu);
      EXPECT_EQ(Top()->itemCount, 2u);
    } else {
      EXPECT_EQ(Top(), menu);
    }
    player->panels.CloseAll();
  }
}

// The contents line shows on the even half-seconds of the clock (and then
// shows hint 67 once); on the odd ones it blinks off.
TEST_F(ItemStationMenuTest, TheContentsLineBlinksOffOnOddHalfSeconds) {
  station->count = 2;
  ItemStationMenu menu(station);
  const MenuItem& line = menu.items[1];
  ASSERT_NE(line.draw, MenuItem_DrawText);
  TextBox box{};
  for (uint32_t ticks : {25u, 49u, 75u}) {
    GameClock.ticks = ticks;
    line.draw(&menu, 0, nullptr, nullptr, nullptr, &box, line.drawA, line.drawB);
    EXPECT_FALSE(player->HasSeenHint(67)) << ticks;
  }
  GameClock.ticks = 50;
  line.draw(&menu, 0, nullptr, nullptr, nullptr, &box, line.drawA, line.drawB);
  EXPECT_TRUE(player->HasSeenHint(67));
}

TEST_F(ItemStationMenuTest, ALongNameIsCutToSeventeenCharactersAndDots) {
  const std::pair<const char*, const char*> cases[] = {
      {"Twenty-one characters", "Twenty-one charac..."},
      {"Twenty characters ok", "Twenty characters ok"},
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& [name, shown] : cases) {
    char out[32];
    ItemStationMenu_ShortName(out, name);
    EXPECT_STREQ(out, shown);
  }
}

}  // namespace
