// The pages that lead into a network session: the connection list, the
// session list (refreshed every second, with a first row for hosting), the
// host options (arena and rules, then hosting) and the waiting page of a
// machine that joined. Each is a Menu on the front end's stack; hosting or
// joining ends the road in the name entry of mode 9, which starts a new
// game from the front end. Every page closes the session on its way out
// unless it handed the session on, so backing out leaves none behind.
#pragma once

#include <cstdint>
#include <vector>

#include "game/base/Menu.h"
#include "kit/core/Status.h"

// The front-end menu's multiplayer item: select pushes a connection list.
void FrontEnd_OpenConnectionList(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);

inline constexpr uint32_t kSessionListEntries = 8;
inline constexpr uint32_t kSessionListRefreshUs = 1000000;
// A join that took longer than this hints at a stalled keep-alive.
inline constexpr uint64_t kJoinSlowUs = 1500000;
inline constexpr uint64_t kHostWaitUs = 3000000;
inline constexpr int32_t kWinningScoreMin = 1000, kWinningScoreMax = 100000;

struct SessionListEntry {
  char name[64];
  void* block;  // the transport's enumeration block; null when empty
};

// The connection list (connection mode) and the session list (session
// mode). In session mode the count includes the host row.
class SessionListPage : public Menu {
 public:
  enum ListMode : uint8_t { kConnections = 0, kSessions = 1 };
  explicit SessionListPage(ListMode mode);
  ~SessionListPage() override;

  void Animate(uint32_t dt) override;

  // The enumeration callback: keeps the name and block in the next entry;
  // a full list ends the enumeration.
  static Status AddEntry(const char* name, void* block, void* page);

  SessionListEntry entries[kSessionListEntries] = {};
  uint32_t count = 0;
  uint8_t closeSession = 1;
  ListMode mode;
  uint32_t refreshTime = 0;  // µs
  std::vector<MenuItem> rows;

 private:
  void Enumerate();
  void EmptyEntries();
  void BuildItems();
  uint32_t held_ = 0;  // entries the enumeration filled
};

class ConnectionListPage final : public SessionListPage {
 public:
  ConnectionListPage() : SessionListPage(kConnections) {}
};

// The arena and rules of a hosted game, then hosting. Hosting waits here,
// frame by frame, for the keep-alive thread to give this machine its slot.
class HostOptionsPage final : public Menu {
 public:
  // rebuilt: the page made anew after an arena change (its title does not
  // appear again).
  explicit HostOptionsPage(bool rebuilt = false);
  ~HostOptionsPage() override;

  void HandleInput(int32_t action, uintptr_t extra) override;
  void Animate(uint32_t dt) override;

  void StartHosting();

  uint8_t closeSession = 1;
  uint8_t waiting = 0;
  uint32_t keepAliveTicks = 0;  // as hosting began
  uint64_t deadline = 0;        // µs of the kit's clock
};

// After a join: state 0 until the host's slot table gives this machine its
// slot, 1 until the host's header names a level, 2 once mode 9 is asked for.
class JoinWaitPage final : public Menu {
 public:
  JoinWaitPage();
  ~JoinWaitPage() override;

  void Animate(uint32_t dt) override;

  uint8_t state = 0;
};

// The host options' items (10, rising as on the page) and the shared layout
// of the four pages: title group, rows group, end.
MenuItem* HostOptions_Items();
MenuGroup* SessionPages_Layout();
// Shows the items of the arena's game kind: "Recharge" and "Winning Score"
// for kinds 0 to 2, "Catchup" (with "Recharge" forced on) for kind 3,
// "Winning Score" alone for kind 4.
void HostOptions_ShowItemsFor(uint32_t arena);
// The arenas the wheel offers: 0 to 9, and 10 when bit 7 of "Cheats" is set.
int32_t HostOptions_LastArena();

// One picture of the arena wheel: its centre and half-size in pixels.
struct ArenaSquare {
  int32_t x, y, half;
};
ArenaSquare HostOptions_ArenaSquare(int32_t arena, int32_t chosen, int32_t width, int32_t height, uint32_t ticks);
inline constexpr int16_t kArenaPictures[11] = {1827, 1818, 1822, 1817, 1824, 1819, 1820, 1823, 1825, 1826, 1821};

// The item routines.
void SessionListPage_OnEntry(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void SessionListPage_DrawEntry(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view,
                               TextBox* box, uint32_t a, uintptr_t b);
void HostOptionsPage_OnSetting(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void HostOptionsPage_OnWinningScore(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void HostOptionsPage_OnArena(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void HostOptionsPage_StartHosting(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void HostOptionsPage_DrawArenaWheel(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view,
                                    TextBox* box, uint32_t a, uintptr_t b);
void HostOptionsPage_DrawWinningScore(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer,
                                      ViewRecord* view, TextBox* box, uint32_t a, uintptr_t b);
// The boxes of a failed join: the transport's last error text, "Ping task
// halted?" when the attempt took longer than 1.5 s, then "Failed to join
// session" with the status (which the caller keeps).
void SessionListPage_ReportJoinFailure(Status status, uint64_t tookUs);
// The entry row's text: its name, or "No more" when the entry is empty.
const char* SessionListPage_EntryText(const SessionListPage& page, uint32_t index);
// The winning score item's value text: "%d", in thousands for game kind 4.
void HostOptions_WinningScoreText(char out[16], int32_t value, uint32_t gameKind);
