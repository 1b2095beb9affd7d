// The session pages on the loopback hub: the connection and session lists,
// hosting from the host options (its wait, its boxes), joining and the
// waiting page, and the host options' items, steps and wheel.
#include "game/frontend/SessionPages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/objects/SessionState.h"
#include "game/world/GameMode.h"
#include "game/world/World.h"
#include "kit/Windows/Net/NetMachine.h"
#include "platform/Clock.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/MessageBox.h"
#include "platform/NetHub.h"
#include "support/TestSupport.h"

namespace {

// Global because the hook that fills it is a lambda without captures; SetUp empties it for each
// test.
std::vector<int32_t> RequestedModes;

// Another machine on the hub hosting a session of its own name.
struct HostMachine {
  // Every call runs inside a scope on this object's own NetMachine, so its session stays apart
  // from the one the pages under test use. The connection block is freed only after the connection
  // has been initialized from it.
  explicit HostMachine(const std::string& name) {
    NetMachineScope scope(m);
    EXPECT_STATUS(Net_OpenMachine(), 0);
    platform::hub::SetNames(name, "host");
    void* connection = nullptr;
    EXPECT_STATUS(Net_EnumConnections(
                      [](const char*, void* block, void* out) -> Status {
                        *static_cast<void**>(out) = block;
                        return Status_Make(1);
                      },
                      &connection),
                  0);
    EXPECT_STATUS(Net_InitializeConnection(connection), 0);
    Net_FreeEnumBlock(connection);
    EXPECT_STATUS(Net_HostSession(nullptr), 0);
  }
  ~HostMachine() {
    NetMachineScope scope(m);
    Net_CloseMachine();
  }
  // Closes the session but leaves the machine open, so a test can make a session vanish from the
  // list and the destructor still has a machine to close.
  void Leave() {
    NetMachineScope scope(m);
    Net_CloseSession();
  }
  NetMachine m;
};

// A one-item menu for the bottom of the stack: depth 1 means back at this menu, depth 2 means one
// page is open above it.
MenuItem BaseItems[1] = {{kItemInFrontEnd, MenuItem_DrawText, 210, 0, nullptr, 0, 0, 0, 0}};
MenuGroup BaseGroups[2] = {{kGroupPresent, 1, 1, 0, 0, 1024, 100, 50, 0}, {}};
MenuDesc BaseDesc{BaseItems, 1, BaseGroups, 0, 0};

class SessionPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    platform::hub::Reset();
    platform::ClearNetFaults();
    // From here the clock moves only when a test advances it, so waits of seconds can be checked
    // to the frame.
    platform::headless::SetManualClock(platform::MonotonicMilliseconds());
    ASSERT_STATUS(Net_OpenMachine(), 0);
    savedHooks = Menu_Hooks;
    Menu_Hooks.requestMode = [](int32_t mode) { RequestedModes.push_back(mode); };
    RequestedModes.clear();
    stack = std::make_unique<MenuStack>(65535, 0, 0, 1024, 1024);
    stack->Push(new Menu(&BaseDesc));
  }
  void TearDown() override {
    // A page that goes away may close the session it holds, so the stack is destroyed before the
    // hosts and before the machine is closed.
    stack.reset();
    hosts.clear();
    Net_CloseMachine();
    Menu_Hooks = savedHooks;
    platform::ClearFaults();
    platform::ClearNetFaults();
    platform::headless::ReleaseClock();
    platform::hub::Reset();
  }

  void Host(int count) {
    for (int i = 0; i < count; ++i) hosts.push_back(std::make_unique<HostMachine>("Game " + std::to_string(i + 1)));
  }
  // Puts the selection straight on the item, without stepping to it, and then sends the select
  // action. Item 0 is the title on the list pages, so the first choice is item 1.
  void Select(int32_t item) {
    stack->Top()->selected = item;
    stack->HandleInput(kMenuActionSelect, 0);
  }
  // From the front-end item through the connection list to the sessions.
  SessionListPage* OpenSessionList() {
    FrontEnd_OpenConnectionList(stack->Top(), 0, kMenuActionSelect, 0, 0);
    auto* connections = dynamic_cast<ConnectionListPage*>(stack->Top());
    EXPECT_NE(connections, nullptr);
    if (!connections) return nullptr;
    EXPECT_EQ(connections->count, 1u);
    EXPECT_STREQ(connections->entries[0].name, "Local network");
    Select(1);
    auto* sessions = dynamic_cast<SessionListPage*>(stack->Top());
    EXPECT_NE(sessions, nullptr);
    EXPECT_EQ(stack->Depth(), 2u);  // the list took the connection list's place
    return sessions;
  }
  HostOptionsPage* OpenHostOptions() {
    if (!OpenSessionList()) return nullptr;
    // Item 1 of the session list is the host row; the sessions found start at item 2.
    Select(1);
    return dynamic_cast<HostOptionsPage*>(stack->Top());
  }
  // One 20 ms frame: the clock (and the timers due on the way), the page.
  void Frame() {
    // The clock takes milliseconds and Animate takes microseconds, so both lines stand for the
    // same 20 ms. Timers that fall due fire before the page looks at their result.
    platform::headless::AdvanceClock(20);
    stack->Top()->Animate(20000);
  }

  MenuHooks savedHooks{};
  std::unique_ptr<MenuStack> stack;
  std::vector<std::unique_ptr<HostMachine>> hosts;
};

TEST_F(SessionPagesTest, NineSessionsShowEightRowsAfterTheHostRow) {
  // One session more than the list holds. The ten items are the title, the host row and eight
  // sessions; the ninth session is dropped.
  Host(9);
  SessionListPage* page = OpenSessionList();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->count, 9u);  // eight entries and the host row
  ASSERT_EQ(page->itemCount, 10u);
  EXPECT_EQ(page->selected, 1);
  EXPECT_EQ(page->items[0].drawA, 50u);
  EXPECT_EQ(page->items[1].drawA, 33u);
  // The host row carries all ones as its action value, while session rows carry their entry index:
  // item 2 has 0 and item 9 has 7.
  EXPECT_EQ(page->items[1].actionA, 0xFFFFFFFFu);
  std::vector<std::string> names;
  for (uint32_t row = 2; row < 10; ++row) {
    EXPECT_EQ(page->items[row].actionA, row - 2);
    names.push_back(SessionListPage_EntryText(*page, page->items[row].drawA));
  }
  // Only the prefix is checked, so the test does not depend on which eight sessions were listed or
  // in what order.
  for (const std::string& name : names) EXPECT_EQ(name.rfind("Game ", 0), 0u) << name;
  const MenuGroup* layout = SessionPages_Layout();
  // The layout counts the rows below the title, hence 9 here against the page's 10 items.
  EXPECT_EQ(layout[1].itemCount, 9);
  EXPECT_EQ(layout[1].visibleRows, 4);
}

TEST_F(SessionPagesTest, TheListRefreshesEverySecondAndAnEmptyOneOffersTheHostRow) {
  SessionListPage* page = OpenSessionList();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->count, 1u);
  EXPECT_EQ(page->itemCount, 2u);
  EXPECT_EQ(SessionPages_Layout()[1].visibleRows, 1);
  EXPECT_STREQ(SessionListPage_EntryText(*page, 0), "No more");

  Host(2);
  // The refresh needs more than 1000000 microseconds: exactly that many leaves the old list, and
  // one more reads the sessions again.
  page->Animate(1000000);  // not past the second yet
  EXPECT_EQ(page->count, 1u);
  page->Animate(1);
  EXPECT_EQ(page->count, 3u);
  ASSERT_EQ(page->itemCount, 4u);
  EXPECT_STREQ(SessionListPage_EntryText(*page, 1), "Game 2");

  hosts[0]->Leave();
  // Item 3 is the last of four. When one session leaves, three items remain and the selection has
  // to fall back to item 2.
  page->selected = 3;
  // The count starts again at each refresh, so a full second and one microsecond are needed once
  // more.
  page->Animate(1000001);
  EXPECT_EQ(page->count, 2u);
  EXPECT_EQ(page->itemCount, 3u);
  EXPECT_EQ(page->selected, 2);  // kept on the rows there are
  EXPECT_STREQ(SessionListPage_EntryText(*page, 0), "Game 2");
  EXPECT_STREQ(SessionListPage_EntryText(*page, 1), "No more");
}

TEST_F(SessionPagesTest, HostingWaitsFrameByFrameForTheSlotThenAsksForTheNameEntry) {
  Settings_Word(kSettingArena) = 7;
  HostOptionsPage* page = OpenHostOptions();
  ASSERT_NE(page, nullptr);
  // Item 8 starts the hosting. The session is open at once, but the page then waits until this
  // machine has a slot.
  Select(8);
  EXPECT_EQ(page->waiting, 1);
  EXPECT_EQ(NetSessionActive.load(), 1u);
  // Hosting also stores the game kind that belongs to the chosen arena, here arena 7.
  EXPECT_EQ(Settings_Word(kSettingGameType), static_cast<int32_t>(Arena_GetGameKind(7)));
  int frames = 0;
  // The cap of 200 frames is 4 s of clock time; a slot that never comes then fails the test
  // instead of hanging it.
  while (RequestedModes.empty() && frames < 200) {
    Frame();
    ++frames;
  }
  ASSERT_EQ(RequestedModes, std::vector<int32_t>{kModeNameEntry});
  // The keep-alive's first tick, a second in, gives the host its slot.
  EXPECT_GE(frames, 49);
  EXPECT_LE(frames, 51);
  EXPECT_NE(NetOwnSlot.load(), 0);
  // Once the name entry is requested the page no longer closes the session when it is destroyed,
  // which the stack's reset below relies on.
  EXPECT_EQ(page->closeSession, 0);
  stack.reset();  // the front end goes as mode 9 comes: the session stays
  EXPECT_EQ(NetSessionActive.load(), 1u);
  // No page closes this session any more, so the test does it.
  Net_CloseSession();
}

// Both cases end in the same 3 s timeout, and the box tells them apart: one for a keep-alive that
// is not running, the other for a keep-alive that runs but finds no slot to give.
TEST_F(SessionPagesTest, AHostingThatGetsNoSlotClosesTheSessionAndGoesBack) {
  struct Case {
    const char* name;
    const char* box;
  };
  const Case cases[] = {{"keep-alive stopped", "Ping task halted?"},
                        {"every slot taken", "Timed out waiting for session to kick off"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ExpectMessageBoxes boxes;
    HostOptionsPage* page = OpenHostOptions();
    ASSERT_NE(page, nullptr);
    const bool stopped = std::string(c.name) == "keep-alive stopped";
    // The fault is set before hosting starts, so that it hits the scheduling of the keep-alive's
    // timer.
    if (stopped) platform::InjectFault(platform::FaultKind::TimerSchedule, 1, 1);
    Select(8);
    ASSERT_EQ(page->waiting, 1);
    if (!stopped) {
      NetMachine& m = NetMachine::Process();
      // The slot table is shared with other threads, so it is filled under its mutex. The lock
      // ends with this block, before the frames advance the clock.
      std::lock_guard guard(m.slotMutex);
      // Slots 1 to 16 get the ids 1001 to 1016, which leaves none for the host itself.
      for (int s = 1; s <= 16; ++s) m.playerSlots[s] = 1000 + s;
    }
    // 149 frames are 2980 ms, still inside the wait; the two frames after the checks bring it to
    // 3020 ms.
    for (int frame = 0; frame < 149; ++frame) Frame();
    EXPECT_EQ(stack->Top(), page) << "still waiting before 3 s";
    EXPECT_TRUE(boxes.Texts().empty());
    Frame();
    Frame();
    EXPECT_EQ(stack->Depth(), 1u);
    EXPECT_EQ(NetSessionActive.load(), 0u);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
    EXPECT_TRUE(RequestedModes.empty());
    // A fault left over would reach into the next case.
    platform::ClearFaults();
  }
}

TEST_F(SessionPagesTest, FailuresShowTheirBoxesAndLeaveThePlayerOnAPage) {
  {
    // The listed answers are given to the boxes in order. Cancel on a status's box is what brings
    // up the further text saying which step failed.
    testsupport::ExpectMessageBoxes boxes({platform::kAnswerCancel});
    HostOptionsPage* page = OpenHostOptions();
    ASSERT_NE(page, nullptr);
    platform::InjectNetFault(platform::NetCall::OpenHost, 1, platform::DPERR_CANTCREATESESSION);
    Select(8);
    EXPECT_EQ(stack->Top(), page);
    EXPECT_EQ(page->waiting, 0);
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 2u);  // the status's box, then (Cancel) the text
    EXPECT_EQ(texts[1], "Failed to host session");
  }
  // The failed hosting left its page open; this returns to the base menu for the next part.
  stack->Pop(1);
  {
    Host(1);
    SessionListPage* page = OpenSessionList();
    ASSERT_NE(page, nullptr);
    testsupport::ExpectMessageBoxes boxes({platform::kAnswerOk, platform::kAnswerCancel});
    // Set only after the list is open, so that the fault meets the join and not the search for
    // sessions.
    platform::InjectNetFault(platform::NetCall::OpenJoin, 1, platform::DPERR_NOSESSIONS);
    Select(2);
    EXPECT_EQ(stack->Top(), page);  // a failed join stays on the list
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 3u);  // a quick failure: the error text and the join's box (Cancel: its text)
    EXPECT_NE(texts[0].find("0x88770"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[2], "Failed to join session");
  }
  {
    // A join that took longer than 1.5 s puts the stalled keep-alive
    // between the two.
    testsupport::ExpectMessageBoxes boxes({platform::kAnswerOk, platform::kAnswerOk, platform::kAnswerCancel});
    // One status serves both reports, so reporting does not release it; the test does so after the
    // second.
    Status s = Status_MakeText(0x3901, "slow");
    // More than 1500000 microseconds counts as slow, and exactly that many does not. The slow
    // report shows four boxes and uses up the Cancel on its third; the quick one shows two,
    // because its status box is not cancelled and no join text follows.
    SessionListPage_ReportJoinFailure(s, 1500001);
    SessionListPage_ReportJoinFailure(s, 1500000);
    Status_Release(s);
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[1], "Ping task halted?");
    EXPECT_EQ(texts[3], "Failed to join session");
    EXPECT_EQ(texts[4], texts[0]);  // a quick one: the error text and the status's box
    EXPECT_EQ(texts[5], texts[2]);
  }
  stack->Pop(1);
  {
    testsupport::ExpectMessageBoxes boxes({platform::kAnswerCancel});
    FrontEnd_OpenConnectionList(stack->Top(), 0, kMenuActionSelect, 0, 0);
    platform::InjectNetFault(platform::NetCall::InitializeConnection, 1, platform::DPERR_UNAVAILABLE);
    Select(1);
    // A connection that cannot be initialized leaves the player on the connection list.
    EXPECT_NE(dynamic_cast<ConnectionListPage*>(stack->Top()), nullptr);
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Failed to use desired protocol");
  }
}

TEST_F(SessionPagesTest, AConnectionListWithNothingToChooseHoldsItsTitleAlone) {
  // The failed enumeration leaves no entries, so only the title item exists and the selection
  // rests on it.
  platform::InjectNetFault(platform::NetCall::EnumConnections, 1, platform::DPERR_UNAVAILABLE);
  FrontEnd_OpenConnectionList(stack->Top(), 0, kMenuActionSelect, 0, 0);
  auto* page = dynamic_cast<ConnectionListPage*>(stack->Top());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->count, 0u);
  EXPECT_EQ(page->itemCount, 1u);
  EXPECT_EQ(page->selected, 0);
  // With no row to choose, neither selecting nor moving down may open a page or leave this one.
  stack->HandleInput(kMenuActionSelect, 0);
  stack->HandleInput(kMenuActionDown, 0);
  EXPECT_EQ(stack->Top(), page);
  stack->Pop(1);
  EXPECT_EQ(stack->Depth(), 1u);
}

TEST_F(SessionPagesTest, AJoinedMachineWaitsForItsSlotAndBackingOutClosesTheSession) {
  Host(1);
  SessionListPage* list = OpenSessionList();
  ASSERT_NE(list, nullptr);
  // Item 2 is the first session found, after the title and the host row.
  Select(2);
  auto* page = dynamic_cast<JoinWaitPage*>(stack->Top());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->items[0].drawA, 34u);
  EXPECT_EQ(NetSessionActive.load(), 1u);
  // The host's keep-alive answers the registration with its slot table;
  // the threads carry it, so real time passes between frames.
  for (int frame = 0; frame < 10000 && page->state == 0; ++frame) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(page->state, 1);
  EXPECT_NE(NetOwnSlot.load(), 0);
  // No header names a level: it waits, each frame writing 0 first.
  MpHostLevel = 5;
  Frame();
  EXPECT_EQ(page->state, 1);
  EXPECT_EQ(MpHostLevel, 0);
  EXPECT_TRUE(RequestedModes.empty());
  // The page still owns the session while it waits for a level, so popping it closes the session.
  stack->Pop(1);
  EXPECT_EQ(NetSessionActive.load(), 0u);
}

TEST_F(SessionPagesTest, BackingOutOfAWaitingHostClosesItsSession) {
  HostOptionsPage* page = OpenHostOptions();
  ASSERT_NE(page, nullptr);
  Select(8);
  ASSERT_EQ(page->waiting, 1);
  // While it waits the page takes no choices.
  stack->HandleInput(kMenuActionRight, 0);
  EXPECT_EQ(stack->Top(), page);
  // Unlike a hosting that has got its slot, one still waiting keeps the session tied to its page,
  // and popping the page closes it.
  stack->Pop(1);
  EXPECT_EQ(NetSessionActive.load(), 0u);
}

TEST_F(SessionPagesTest, TheArenaDecidesWhichRulesShow) {
  Settings_Word(kSettingCheats) = 0x80;
  // The calls below change the flags in this one table, so the pointer is taken once and read
  // again for each arena.
  MenuItem* items = HostOptions_Items();
  for (uint32_t arena = 0; arena <= 10; ++arena) {
    SCOPED_TRACE(arena);
    // Kind 3 forces this setting to 1. Clearing it each time shows that the other kinds leave it
    // alone.
    Settings_Word(kSettingRecharge) = 0;
    HostOptions_ShowItemsFor(arena);
    const uint32_t kind = Arena_GetGameKind(arena);
    const bool recharge = (items[5].flags & kItemInFrontEnd) != 0, catchup = (items[6].flags & kItemInFrontEnd) != 0,
               winning = (items[7].flags & kItemInFrontEnd) != 0;
    // Kinds 0 to 2 show recharge and the winning score, kind 3 shows only catchup of the three,
    // and kind 4 only the winning score.
    EXPECT_EQ(recharge, kind <= 2);
    EXPECT_EQ(catchup, kind == 3);
    EXPECT_EQ(winning, kind != 3);
    EXPECT_EQ(Settings_Word(kSettingRecharge), kind == 3 ? 1 : 0);
  }
}

TEST_F(SessionPagesTest, TheArenaStepsRebuildThePageWithinTheArenasOffered) {
  Settings_Word(kSettingArena) = 7;
  HostOptionsPage* page = OpenHostOptions();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->selected, 1);
  // The first opening appears with an animation flag of its own; the rebuilt page below must start
  // as already present.
  EXPECT_EQ(page->groups[0].flags, kGroupAppear);
  EXPECT_EQ(SessionPages_Layout()[1].itemCount, 9);
  EXPECT_EQ(SessionPages_Layout()[1].visibleRows, 10);
  stack->HandleInput(kMenuActionRight, 0);  // arena 8, game kind 3
  // Each arena step replaces the page with a new one at the same depth, so the old pointer must
  // not be used after it.
  auto* rebuilt = dynamic_cast<HostOptionsPage*>(stack->Top());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(stack->Depth(), 2u);
  EXPECT_EQ(rebuilt->groups[0].flags, kGroupPresent);
  EXPECT_EQ(rebuilt->selected, 1);
  EXPECT_EQ(Settings_Word(kSettingArena), 8);
  EXPECT_EQ(Settings_Word(kSettingRecharge), 1);
  EXPECT_EQ(rebuilt->items[6].flags & kItemInFrontEnd, kItemInFrontEnd);
  EXPECT_EQ(rebuilt->items[7].flags & kItemInFrontEnd, 0u);
  // Three steps from 8 would reach 11; without the cheat they stop at 9.
  for (int i = 0; i < 3; ++i) stack->HandleInput(kMenuActionRight, 0);
  EXPECT_EQ(Settings_Word(kSettingArena), 9);  // 10 only with the cheat
  Settings_Word(kSettingCheats) = 0x80;
  stack->HandleInput(kMenuActionRight, 0);
  EXPECT_EQ(Settings_Word(kSettingArena), 10);
  // Twelve steps down from 10 are two more than needed, so this also checks the stop at 0.
  for (int i = 0; i < 12; ++i) stack->HandleInput(kMenuActionLeft, 0);
  EXPECT_EQ(Settings_Word(kSettingArena), 0);
  // Moving between arenas hands no session around: none was opened.
  EXPECT_EQ(NetSessionActive.load(), 0u);
}

TEST_F(SessionPagesTest, TheWinningScoreStepsByTheGameKind) {
  struct Case {
    int32_t arena, from, action, to;
  };
  // Arenas 7 (kind 0), 8 (kind 3) and 0 (kind 4).
  const Case cases[] = {
      {7, 1000, kMenuActionRight, 1500},     {7, 1000, kMenuActionLeft, 1000},  {7, 99800, kMenuActionRight, 100000},
      {7, 1400, kMenuActionLeft, 1000},      {8, 5000, kMenuActionRight, 6000}, {0, 2000, kMenuActionLeft, 1000},
      {0, 100000, kMenuActionRight, 100000},
  };
  for (const Case& c : cases) {
    Settings_Word(kSettingArena) = c.arena;
    int32_t value = c.from;
    // The value's address travels as an integer argument, and the step writes the new score back
    // through it. The upper limit is the argument before it.
    HostOptionsPage_OnWinningScore(nullptr, 0, c.action, 100000, reinterpret_cast<uintptr_t>(&value));
    EXPECT_EQ(value, c.to) << c.arena << " " << c.from;
  }
  char text[16];
  // Kind 4 shows its score in thousands, so 5000 reads "5"; kind 0 shows the number as it is.
  HostOptions_WinningScoreText(text, 5000, 4);
  EXPECT_STREQ(text, "5");
  HostOptions_WinningScoreText(text, 1500, 0);
  EXPECT_STREQ(text, "1500");
}

// Arena 0 lies at 1/8 of a turn, arena 5 at 1/4 and arena 10 at 3/8. The centre is 320 across and
// 264 down, which is 55% of the height.
TEST(ArenaWheelTest, PicturesLieOnAnArcFromAnEighthToThreeEighthsOfATurn) {
  constexpr int32_t W = 640, H = 480;
  const ArenaSquare first = HostOptions_ArenaSquare(0, 7, W, H, 0);
  const ArenaSquare middle = HostOptions_ArenaSquare(5, 7, W, H, 0);
  const ArenaSquare last = HostOptions_ArenaSquare(10, 7, W, H, 0);
  // 45% radii at an eighth: 288 x cos and 216 x sin of 1/8 turn.
  EXPECT_EQ(first.x, 320 - 203);
  EXPECT_EQ(first.y, 264 - 152);
  // The exact offset is about 203.6 on both sides. It lands on 203 to the left and 204 to the
  // right, so the two ends are not mirrored to the pixel.
  EXPECT_EQ(last.x, 320 + 204);
  EXPECT_EQ(last.y, first.y);
  // Odd arenas at 35%: arena 5 straight above the centre.
  EXPECT_EQ(middle.x, 320);
  // 35% of 480 is 168; the expected offset is one pixel less.
  EXPECT_EQ(middle.y, 264 - 167);
  EXPECT_EQ(first.half, W / 20);
  // The chosen one pulses about W x 5 / 80 by W / 80, once in 32 ticks.
  EXPECT_EQ(HostOptions_ArenaSquare(7, 7, W, H, 0).half, 40);
  // Tick 8 is a quarter of the cycle and gives 47, one short of 40 + 8. Tick 24 reaches the full
  // 40 - 8 = 32, the size of a picture that is not chosen.
  EXPECT_EQ(HostOptions_ArenaSquare(7, 7, W, H, 8).half, 47);
  EXPECT_EQ(HostOptions_ArenaSquare(7, 7, W, H, 24).half, 32);
  EXPECT_EQ(HostOptions_ArenaSquare(7, 7, W, H, 32).half, 40);
}

}  // namespace
