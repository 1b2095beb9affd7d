/*
 * Runs the menu pages that lead into a network session: pick a connection, then join a listed
 * session or set up and host one. Select on a row calls its item routine, which puts the next page
 * in place with ReplaceTop, while Animate polls the network state once a frame so that nothing
 * blocks. The pages share one layout table, whose rows group is rewritten for the page being
 * built, and the settings words, which the host items edit in place. A page's destructor closes
 * the session unless a flag or state says it was handed on, so that mark must be set before the
 * page is replaced.
 */
#include "game/frontend/SessionPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/base/DrawContext.h"
#include "game/base/ErrorBox.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/FrontEndScene.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/NetMessages.h"
#include "game/objects/SessionState.h"
#include "game/world/GameMode.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Timer.h"

namespace {

constexpr int32_t kTitleText = 50, kHostRowText = 33, kWaitText = 34;
constexpr uint32_t kListView = 3, kHostView = 4;
constexpr uint32_t kTitleFlags = kItemInLevel | kItemInFrontEnd | kItemLabel;  // 0x0D
// Entry indices run from 0 to 7, so this value can't collide with one; SessionListPage_OnEntry
// tests for it before it uses the index.
constexpr uint32_t kHostRow = 0xFFFFFFFFu;                                     // the host row's index
constexpr int32_t kCheatAllArenas = 0x80;
constexpr int32_t kWheelDepth = 64;
// The hosted level numbers the waiting page takes as "the host is in a
// level"; 0 is what it writes while it waits, -1 no level.
constexpr int16_t kFirstHostLevel = 1, kLastHostLevel = 33;
// Ends an enumeration once the list is full (the enumeration releases it).
constexpr StatusCode kListFull = 0x3901;

// The layout the four pages share: the title row, then the other rows.
// The pages write the rows group's item count and visible rows.
MenuGroup SharedLayout[3] = {
    {kGroupAppear, 1, 1, 200, 400, 800, 200, 45, 0},
    {kGroupAppear, 11, 11, 160, 500, 800, 700, 45, 0},
    {},
};
// The rebuilt host options page's: its title stays where it is.
MenuGroup RebuiltLayout[3] = {};

// Indices into the array BuildHostItems fills. They must follow its order, since
// HostOptions_ShowItemsFor shows and hides rows by them.
enum HostItem : int { kArenaItem = 1, kRechargeItem = 5, kCatchupItem = 6, kWinningScoreItem = 7 };

// Menu items carry their arguments as integers, so a setting travels as its address, and the
// routines cast it back to int32_t* to read or change the word itself.
uintptr_t WordOf(int word) { return reinterpret_cast<uintptr_t>(&Settings_Word(word)); }

// Each row has one argument pair for drawing and one for its action. The action's pair is the
// highest value and the setting's address, as MenuItem_StepValue takes them: 1 for a switch, 25
// for the slider. The arena row's 10 and the winning score's 100000 aren't used, because their
// routines apply limits of their own.
MenuItem* BuildHostItems() {
  static MenuItem items[10];
  constexpr uint32_t kShown = kItemInFrontEnd;
  items[0] = {kTitleFlags, DrawTitleRight, kTitleText, kHostView, nullptr, 0, 0, 0, 0};
  items[1] = {kShown,
              HostOptionsPage_DrawArenaWheel,
              89,
              WordOf(kSettingArena),
              HostOptionsPage_OnArena,
              10,
              WordOf(kSettingArena),
              0,
              0};
  const auto pair = [](uint32_t text, int word) {
    return MenuItem{kShown, MenuItem_DrawTextPair, text, WordOf(word), HostOptionsPage_OnSetting, 1, WordOf(word), 0,
                    0};
  };
  items[2] = pair(74, kSettingRespawn);
  items[3] = pair(93, kSettingShowNames);
  items[4] = pair(96, kSettingLandscapeDamage);
  items[5] = pair(77, kSettingRecharge);
  // Recharge and the catch-up row below start hidden; HostOptions_ShowItemsFor sets their flag
  // when the arena's game kind calls for them.
  items[5].flags = 0;
  items[6] = {0,
              MenuItem_DrawSliderOrOff,
              124u | (25u << 16),
              WordOf(kSettingCatchup),
              HostOptionsPage_OnSetting,
              25,
              WordOf(kSettingCatchup),
              0,
              0};
  items[7] = {kShown,
              HostOptionsPage_DrawWinningScore,
              99,
              WordOf(kSettingWinningScore),
              HostOptionsPage_OnWinningScore,
              100000,
              WordOf(kSettingWinningScore),
              0,
              0};
  items[8] = {kShown, MenuItem_DrawText, 51, 0, HostOptionsPage_StartHosting, 0, 0, 0, 0};
  items[9] = {kShown, MenuItem_DrawText, 369, 0, MenuItem_Back, 0, 0, 0, 0};
  return items;
}

// Uses the shared rows group as it stands, so the caller must have set its counts first. A rebuilt
// page copies the whole layout and changes only the title's flags, which leaves the shared title
// free to appear again on other pages.
const MenuDesc* HostDesc(bool rebuilt) {
  static MenuDesc desc;
  MenuGroup* groups = SharedLayout;
  if (rebuilt) {
    std::memcpy(RebuiltLayout, SharedLayout, sizeof SharedLayout);
    RebuiltLayout[0].flags = kGroupPresent;
    groups = RebuiltLayout;
  }
  desc = MenuDesc{HostOptions_Items(), 10, groups, kArenaItem, 0};
  return &desc;
}

// The waiting page's one row; the rows group holds nothing.
const MenuDesc* WaitDesc() {
  static MenuItem row[1] = {{kTitleFlags, DrawTitleRight, kWaitText, kListView, nullptr, 0, 0, 0, 0}};
  static MenuDesc desc;
  SharedLayout[1].itemCount = 0;
  SharedLayout[1].visibleRows = 0;
  desc = MenuDesc{row, 1, SharedLayout, 0, 0};
  return &desc;
}

// Without the hook nothing is requested, yet the callers have by then already marked the session
// as handed on.
void RequestNameEntry() {
  if (Menu_Hooks.requestMode) Menu_Hooks.requestMode(kModeNameEntry);
}

// Clamps on reading and leaves the setting alone: a stored 10 counts as arena 9 while the cheat
// bit is off, and as 10 again once it is set.
uint32_t ChosenArena() {
  return static_cast<uint32_t>(std::clamp<int32_t>(Settings_Word(kSettingArena), 0, HostOptions_LastArena()));
}

// Microseconds. A failed reading isn't reported; the zero start keeps the result defined.
uint64_t Now() {
  uint64_t now = 0;
  Status_Release(Timer_GetMicroseconds(&now));
  return now;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list pages.

void FrontEnd_OpenConnectionList(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect || !menu || !menu->owner) return;
  if (Menu* page = new (std::nothrow) ConnectionListPage()) menu->owner->Push(page);
}

// Enumerate must run before BuildItems, which sizes the rows by the count it leaves.
SessionListPage::SessionListPage(ListMode listMode) : Menu(nullptr), mode(listMode) {
  groups = SharedLayout;
  // The layout outlives the pages, so scrolling left by an earlier one would carry over. The group
  // with flags 0 ends the table.
  for (MenuGroup* g = groups; g->flags != 0; ++g) g->scrollOffset = 0;
  selected = 1;
  Enumerate();
  BuildItems();
}

SessionListPage::~SessionListPage() {
  EmptyEntries();
  if (closeSession) Net_CloseSession();
}

// The callback owns the block it is given: it either keeps it in an entry, to be freed by
// EmptyEntries, or frees it at once when all eight are taken. Long names are cut to 63 characters.
Status SessionListPage::AddEntry(const char* name, void* block, void* argument) {
  auto* page = static_cast<SessionListPage*>(argument);
  if (page->held_ >= kSessionListEntries) {
    Net_FreeEnumBlock(block);
    return Status_Make(kListFull);
  }
  SessionListEntry& entry = page->entries[page->held_++];
  std::snprintf(entry.name, sizeof entry.name, "%s", name ? name : "");
  entry.block = block;
  return nullptr;
}

// Clears each entry after freeing its block, so a second call, as from the destructor after a
// refresh, frees nothing twice.
void SessionListPage::EmptyEntries() {
  for (SessionListEntry& entry : entries) {
    if (entry.block) Net_FreeEnumBlock(entry.block);
    entry = {};
  }
  held_ = 0;
}

// Resets the fill count but frees no blocks, so a refresh has to call EmptyEntries first.
void SessionListPage::Enumerate() {
  held_ = 0;
  Status s = mode == kSessions ? Net_EnumSessions(AddEntry, this) : Net_EnumConnections(AddEntry, this);
  // A list that cannot be read shows what it has: none, or the host row.
  Status_Release(s);
  count = held_ + (mode == kSessions ? 1 : 0);
}

// Row 0 is the title and count covers the rows below it. With three sessions found, count is 4:
// the host row is row 1, entries 0 to 2 are rows 2 to 4, and all four rows are visible. With eight
// found, count is 9 and four show at a time.
void SessionListPage::BuildItems() {
  rows.assign(count + 1, MenuItem{});
  rows[0] = {kTitleFlags, DrawTitleRight, kTitleText, kListView, nullptr, 0, 0, 0, 0};
  uint32_t next = 1;
  if (mode == kSessions) {
    rows[next++] = {
        kItemInFrontEnd, DrawTitleRight, kHostRowText, kListView, SessionListPage_OnEntry, kHostRow, 0, 0, 0};
  }
  for (uint32_t index = 0; next <= count; ++index, ++next) {
    rows[next] = {kItemInFrontEnd, SessionListPage_DrawEntry, index, 0, SessionListPage_OnEntry, index, 0, 0, 0};
  }
  items = rows.data();
  itemCount = count + 1;
  SharedLayout[1].itemCount = static_cast<uint8_t>(count);
  SharedLayout[1].visibleRows = static_cast<uint8_t>(std::min<uint32_t>(count, 4));
  // Keeps the selection on an existing row when the list shrinks. The title is selected only when
  // it is the sole row, as for an empty connection list.
  if (selected >= static_cast<int32_t>(itemCount)) selected = static_cast<int32_t>(itemCount) - 1;
  if (selected < 1 && itemCount > 1) selected = 1;
}

void SessionListPage::Animate(uint32_t dt) {
  if (mode == kSessions) {
    refreshTime += dt;
    if (refreshTime > kSessionListRefreshUs) {
      refreshTime = 0;
      const uint32_t before = count;
      EmptyEntries();
      Enumerate();
      // Rows hold an entry's index, not its name, so when the count is unchanged they draw the new
      // names without being rebuilt.
      if (count != before) BuildItems();
    }
  }
  Menu::Animate(dt);
}

const char* SessionListPage_EntryText(const SessionListPage& page, uint32_t index) {
  if (index >= kSessionListEntries || page.entries[index].name[0] == 0) return "No more";
  return page.entries[index].name;
}

void SessionListPage_DrawEntry(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box,
                               uint32_t a, uintptr_t) {
  auto* page = dynamic_cast<SessionListPage*>(menu);
  if (!page) return;
  TextBox_Draw(renderer, box, SessionListPage_EntryText(*page, a), nullptr);
}

void SessionListPage_ReportJoinFailure(Status status, uint64_t tookUs) {
  char text[80];
  Net_GetLastErrorText(text, sizeof text);
  Game_ErrorBox(text, nullptr);
  if (tookUs > kJoinSlowUs) Game_ErrorBox("Ping task halted?", nullptr);
  Game_ErrorBox("Failed to join session", status);
}

// Select moves on from the list: a connection leads to the session list, the host row to the host
// options, a session to the waiting page. On failure the page stays, with closeSession still set,
// so the user can choose again or back out.
void SessionListPage_OnEntry(Menu* menu, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  auto* page = dynamic_cast<SessionListPage*>(menu);
  if (action != kMenuActionSelect || !page || !page->owner) return;
  MenuStack* stack = page->owner;
  if (page->mode == SessionListPage::kConnections) {
    if (a >= kSessionListEntries) return;
    if (Status s = Net_InitializeConnection(page->entries[a].block)) {
      Game_ErrorBox("Failed to use desired protocol", s);
      Status_Release(s);
      return;
    }
    // Cleared before ReplaceTop, or this page's destructor would close what the next page is about
    // to use.
    page->closeSession = 0;
    stack->ReplaceTop(new SessionListPage(SessionListPage::kSessions));
    return;
  }
  if (a == kHostRow) {
    // HostDesc takes these counts as they are, so they are set before the page is constructed:
    // nine rows under the title.
    SharedLayout[1].itemCount = 9;
    SharedLayout[1].visibleRows = 10;
    page->closeSession = 0;
    HostOptions_ShowItemsFor(ChosenArena());
    stack->ReplaceTop(new HostOptionsPage());
    return;
  }
  if (a >= kSessionListEntries || !page->entries[a].block) return;
  // The time is used only when the join fails, to tell a slow failure from a quick one.
  const uint64_t started = Now();
  if (Status s = Net_JoinSession(&GameNetChannel, page->entries[a].block)) {
    SessionListPage_ReportJoinFailure(s, Now() - started);
    Status_Release(s);
    return;
  }
  page->closeSession = 0;
  stack->ReplaceTop(new JoinWaitPage());
}

// ---------------------------------------------------------------------------
// The host options.

MenuGroup* SessionPages_Layout() { return SharedLayout; }

// The array is built on the first call and shared by every host page, so flags set by
// HostOptions_ShowItemsFor last from one page to the next.
MenuItem* HostOptions_Items() {
  static MenuItem* items = BuildHostItems();
  return items;
}

int32_t HostOptions_LastArena() { return (Settings_Word(kSettingCheats) & kCheatAllArenas) ? 10 : 9; }

void HostOptions_ShowItemsFor(uint32_t arena) {
  MenuItem* items = HostOptions_Items();
  const auto show = [&](int item, bool shown) {
    if (shown) {
      items[item].flags |= kItemInFrontEnd;
    } else {
      items[item].flags &= ~kItemInFrontEnd;
    }
  };
  const uint32_t kind = Arena_GetGameKind(arena);
  show(kRechargeItem, kind <= 2);
  show(kCatchupItem, kind == 3);
  show(kWinningScoreItem, kind != 3);
  // The forced value stays in the setting after the player moves on to an arena of another kind.
  if (kind == 3) Settings_Word(kSettingRecharge) = 1;
}

HostOptionsPage::HostOptionsPage(bool rebuilt) : Menu(HostDesc(rebuilt)) {}

HostOptionsPage::~HostOptionsPage() {
  if (closeSession) Net_CloseSession();
}

// The original waited on the thread; while this page waits it takes no
// input but the front end's back, which closes the session with the page.
void HostOptionsPage::HandleInput(int32_t action, uintptr_t extra) {
  if (!waiting) Menu::HandleInput(action, extra);
}

// Starts hosting and returns at once; Animate then watches for the slot. The waiting test keeps a
// second select from hosting twice.
void HostOptionsPage::StartHosting() {
  if (waiting || !owner) return;
  if (Status s = Net_HostSession(&GameNetChannel)) {
    Game_ErrorBox("Failed to host session", s);
    Status_Release(s);
    return;
  }
  // The game type comes from the clamped arena, the same one the page shows as chosen.
  Settings_Word(kSettingGameType) = static_cast<int32_t>(Arena_GetGameKind(ChosenArena()));
  MpState_Reset();
  if (!NetSessionActive) {
    Game_ErrorBox("Failed to kick off session", nullptr);
    Net_CloseSession();
    owner->Pop(1);
    return;
  }
  // Kept so that a timeout can tell a keep-alive thread that stood still from one that ran but
  // gave no slot.
  keepAliveTicks = NetKeepAliveTicks;
  deadline = Now() + kHostWaitUs;
  waiting = 1;
}

void HostOptionsPage::Animate(uint32_t dt) {
  Menu::Animate(dt);
  if (!waiting) return;
  // Tested before the deadline, so a slot that arrives in a late frame still counts as success.
  if (NetOwnSlot != 0) {
    waiting = 0;
    closeSession = 0;
    RequestNameEntry();
    return;
  }
  if (Now() < deadline) return;
  waiting = 0;
  Game_ErrorBox(NetKeepAliveTicks == keepAliveTicks ? "Ping task halted?" : "Timed out waiting for session to kick off",
                nullptr);
  Net_CloseSession();
  if (owner) owner->Pop(1);  // this page goes with it
}

void HostOptionsPage_StartHosting(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  if (auto* page = dynamic_cast<HostOptionsPage*>(menu)) page->StartHosting();
}

// Select on a setting's row starts hosting; left and right change the value.
void HostOptionsPage_OnSetting(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b) {
  if (action == kMenuActionSelect) {
    HostOptionsPage_StartHosting(menu, extra, action, a, b);
    return;
  }
  MenuItem_StepValue(menu, extra, action, a, b);
}

// Steps by 1000 for kinds 3 and 4 and by 500 otherwise, held between 1000 and 100000. From 1000,
// left stays at 1000; from 99800, right gives 100000.
void HostOptionsPage_OnWinningScore(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b) {
  if (action == kMenuActionSelect) {
    HostOptionsPage_StartHosting(menu, extra, action, a, b);
    return;
  }
  auto* value = reinterpret_cast<int32_t*>(b);
  if (!value) return;
  const uint32_t kind = Arena_GetGameKind(ChosenArena());
  const int32_t step = kind == 3 || kind == 4 ? 1000 : 500;
  if (action == kMenuActionLeft) *value = std::max(*value - step, kWinningScoreMin);
  if (action == kMenuActionRight) *value = std::min(*value + step, kWinningScoreMax);
}

// A new arena can change which rows are shown, so the page is replaced by a rebuilt one after each
// step left or right.
void HostOptionsPage_OnArena(Menu* menu, uintptr_t extra, int32_t action, uint32_t, uintptr_t b) {
  if (action == kMenuActionSelect) {
    HostOptionsPage_StartHosting(menu, extra, action, 0, 0);
    return;
  }
  auto* page = dynamic_cast<HostOptionsPage*>(menu);
  if (!page || (action != kMenuActionLeft && action != kMenuActionRight)) return;
  // The highest arena is passed in place of the item's own 10, so arena 10 can't be reached
  // without the cheat bit.
  MenuItem_StepValue(menu, extra, action, static_cast<uint32_t>(HostOptions_LastArena()), b);
  HostOptions_ShowItemsFor(ChosenArena());
  if (!page->owner) return;
  // No session is being hosted by this page yet, but the connection must survive the change of
  // page.
  page->closeSession = 0;
  page->owner->ReplaceTop(new HostOptionsPage(true));
}

// Places the pictures on an arch, a full turn being 0x10000. Arena 0 stands at 8192 (45 degrees),
// each further one 9 degrees on, and arena 10 at 24576 (135 degrees). Even arenas use a radius of
// 45 percent, odd ones 35, so neighbours are staggered. On a 640 by 480 display, arena 5 has angle
// 16384, which puts it at x 320 and y about 96.
ArenaSquare HostOptions_ArenaSquare(int32_t arena, int32_t chosen, int32_t width, int32_t height, uint32_t ticks) {
  const int32_t angle = (0x50000 + arena * 0x10000) / 40;
  const int32_t percent = arena % 2 == 0 ? 45 : 35;
  const int64_t rx = int64_t(width) * percent / 100, ry = int64_t(height) * percent / 100;
  const int64_t cosine = SineTable_Lookup(angle + 0x4000), sine = SineTable_Lookup(angle);
  ArenaSquare square;
  square.x = static_cast<int32_t>(width / 2 - ((rx * cosine) >> 15));
  square.y = static_cast<int32_t>(55 * int64_t(height) / 100 - ((ry * sine) >> 15));
  square.half = width / 20;
  if (arena == chosen) {
    // The chosen picture swells and shrinks once every 32 ticks. At width 640 its half-size is 40,
    // give or take 8, against 32 for the others.
    const int64_t pulse =
        (int64_t(width / 80) * SineTable_Lookup(static_cast<int32_t>((ticks * 2048u) & 0xFFFF))) >> 15;
    square.half = static_cast<int32_t>(width * 5 / 80 + pulse);
  }
  return square;
}

// Without a display the pictures are left out, but the row's text is still drawn.
void HostOptionsPage_DrawArenaWheel(Menu*, uintptr_t, Display* display, Renderer* renderer, ViewRecord*, TextBox* box,
                                    uint32_t a, uintptr_t) {
  if (!renderer) return;
  const int32_t chosen = static_cast<int32_t>(ChosenArena());
  if (display) {
    const int32_t W = static_cast<int32_t>(display->GetWidth()), H = static_cast<int32_t>(display->GetHeight());
    const auto square = [&](int32_t arena) {
      const uint8_t* graphic = Game_GetGraphic(kArenaPictures[arena]);
      // A picture that isn't available is skipped and the rest of the wheel is still drawn.
      if (!graphic) return;
      const ArenaSquare s = HostOptions_ArenaSquare(arena, chosen, W, H, GameClock.ticks);
      const auto x0 = static_cast<int16_t>(s.x - s.half), x1 = static_cast<int16_t>(s.x + s.half);
      const auto y0 = static_cast<int16_t>(s.y - s.half), y1 = static_cast<int16_t>(s.y + s.half);
      PrimitiveRecordWriter quad(kPrimTex, 4);
      quad.Graphic(graphic)
          .Vertex(0, x0, y0, kWheelDepth)
          .Vertex(1, x1, y0, kWheelDepth)
          .Vertex(2, x1, y1, kWheelDepth)
          .Vertex(3, x0, y1, kWheelDepth);
      FrontEndScene::AddQuad(renderer, 0, quad, kPrimTex);
    };
    // The page is drawn after the frame's list was run: the pictures take
    // a fresh one of their own, and the whole display (the arc stands above
    // the rows the menu clips this item to).
    int16_t clip[4];
    renderer->GetClipRect(clip);
    renderer->SetClipRect(0, 0, static_cast<int16_t>(W), static_cast<int16_t>(H));
    renderer->Reset();
    const int32_t last = HostOptions_LastArena();
    for (int32_t arena = 0; arena <= last; ++arena) square(arena);
    // The chosen arena's picture once more, over its neighbours.
    square(chosen);
    // Flushed while the clip still covers the whole display; the menu's own clip is put back
    // afterwards for the text and the rows that follow.
    renderer->Flush();
    renderer->SetClipRect(clip[0], clip[1], clip[2], clip[3]);
  }
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), Arena_GetName(static_cast<uint32_t>(chosen)));
}

// For kind 4, 5000 reads "5", and the division drops any remainder, so 1500 reads "1". Sixteen
// bytes hold any 32-bit value with its sign.
void HostOptions_WinningScoreText(char out[16], int32_t value, uint32_t gameKind) {
  std::snprintf(out, 16, "%d", gameKind == 4 ? value / 1000 : value);
}

void HostOptionsPage_DrawWinningScore(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box,
                                      uint32_t a, uintptr_t b) {
  const auto* value = reinterpret_cast<const int32_t*>(b);
  char text[16];
  HostOptions_WinningScoreText(text, value ? *value : 0, Arena_GetGameKind(ChosenArena()));
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), text);
}

// ---------------------------------------------------------------------------
// The waiting page.

JoinWaitPage::JoinWaitPage() : Menu(WaitDesc()) {}

// State 2 means the session was passed on to the game; leaving in an earlier state closes it.
JoinWaitPage::~JoinWaitPage() {
  if (state != 2) Net_CloseSession();
}

// Each frame announces this player and handles what has arrived, moving on at most one state.
// There is no deadline as on the host page, so the wait lasts until the host answers or the page
// is left.
void JoinWaitPage::Animate(uint32_t dt) {
  if (state == 0) {
    MpPlayers_AnnounceLocal();
    Net_DispatchReceived();
    if (NetOwnSlot != 0) {
      state = 1;
      MpState_Reset();
    }
  } else if (state == 1) {
    // Cleared every frame so that only a level received in this frame's dispatch counts, not one
    // left from earlier.
    MpHostLevel = 0;
    MpPlayers_AnnounceLocal();
    Net_DispatchReceived();
    if (MpHostLevel >= kFirstHostLevel && MpHostLevel <= kLastHostLevel) {
      state = 2;
      RequestNameEntry();
    }
  }
  Menu::Animate(dt);
}
