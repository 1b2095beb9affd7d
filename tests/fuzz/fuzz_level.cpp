// Arbitrary bytes as the level controller's saved block and as the loaded
// level's Level record (kept as the loader keeps it), run through a few
// ticks and the record accessors; then the same record's briefing (its
// step count, step table and the steps' argument records, any bytes)
// through 300 updates and draws of the level intro into a small frame of
// its own. Every read stays inside its bytes; a bad record ends in a
// status or a step that does nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LevelIntroScreen.h"
#include "game/landscape/Map.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/world/DemoMode.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Resource.h"
#include "kit/core/Timer.h"
#include "platform/Surface.h"

namespace {

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
  void Put(int32_t n, void* record) {
    if (uint32_t(n) >= slotCount) GrowSlots(n + 1);
    slots[n] = record;
  }
};

// The game flow's world with a local player, and a 320 x 240 display of
// the software renderer for the intro's draws.
struct Setup {
  Setup()
      : surface(320, 240, platform::PixelFormat::Rgb555),
        display(DisplaySettings{320, 240, 0, 16, 0, 0, 2, 0, 0, 0, 0}) {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    Settings_ResetForTest();
    TimerModule_Open();
    ControlsModule_Open();
    ObjtableModule_Open();
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    world = &flow->world;
    world->MakeCurrent();
    new PlayerController(&world->objects);
    static uint8_t shades[2][4] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    for (int i = 0; i < 64; ++i) Table_(ResourceTable::Shade).Put(i, shades[i & 1]);
    // Ground for the fly camera: flat, every cell at height byte 4.
    map.assign(kLandscapeMapFixedBytes, 0);
    for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i] = 4;
    GameResources_KeepRecordBlock(map.data(), static_cast<uint32_t>(map.size()));
    Table_(ResourceTable::Map).Put(0, map.data());
    DDCalls_InitDisplay(&device, &surface);
    if (Catch_Try([&] { display.renderer = Graph2D_CreateRenderer({&device, 16, 0, 0}); }) || !display.renderer)
      std::abort();
    display.renderer->SetBufferSize(kGameDrawListBytes);
    display.device = &device;
  }
  Table& Table_(ResourceTable t) { return tables[static_cast<int>(t)]; }
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  DisplayHook* hook;
  GameFlow* flow;
  World* world;
  std::vector<uint8_t> map;
  platform::Surface surface;
  DDCallsDisplay device{};
  Display display;
};

// The briefing's table word is often brought inside the block (bit 1 of the
// selector), so that its steps and their argument words are the input's.
void PlaceTable(std::vector<uint8_t>& block, size_t at, uint8_t selector) {
  if (!(selector & 2) || at + 48 > block.size()) return;
  uint32_t table;
  std::memcpy(&table, &block[at + 44], 4);
  table = (table - 1) % static_cast<uint32_t>(block.size()) + 1;
  std::memcpy(&block[at + 44], &table, 4);
}

// The intro over the record: 300 updates of a step the selector picks (20
// to 116 ms, about the longest a frame takes), each drawn.
void RunIntro(Setup& setup, uint8_t selector) {
  GameFlow* flow = setup.flow;
  flow->changePending = 0;
  flow->currentMode = flow->requestedMode = kModeLevelStart;
  DemoMode = 0;
  LevelIntroScreen* intro = nullptr;
  Status_Release(Catch_Try([&] { intro = new LevelIntroScreen(flow, setup.hook); }));
  if (!intro) return;
  const int32_t step = 20000 + (selector & 0xF0) * 400;
  for (int i = 0; i < 300; ++i) {
    Status_Release(Catch_Try([&] {
      intro->Update(step, step);
      intro->Draw(&setup.display);
    }));
  }
  delete intro;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run: the display is not one the game opened, so
  // nothing may close it at exit.
  static Setup& setup = *new Setup;
  LevelController& level = setup.world->level;
  // The saved block: whatever room the input gives.
  uint32_t offset = 0;
  level.Load(data, offset, static_cast<uint32_t>(size));
  // The record: the input's bytes from its second byte on, as its own block;
  // the first byte picks the record's offset inside it.
  if (size < 2) return 0;
  std::vector<uint8_t> block(data + 1, data + size);
  const size_t at = block.empty() ? 0 : (data[0] * 4u) % block.size();
  // The last byte chooses how the intro runs.
  const uint8_t selector = data[size - 1];
  PlaceTable(block, at, selector);
  GameResources_KeepRecordBlock(block.data(), static_cast<uint32_t>(block.size()));
  setup.Table_(ResourceTable::Level).Put(0, block.data() + at);
  level.loadedLevel = data[0] % 40;
  level.countdown = data[0] & 1 ? 6000000 : 0;
  for (int i = 0; i < 4; ++i) Status_Release(Catch_Try([&] { level.Tick(20000 + 250000 * i); }));
  Status_Release(Catch_Try([] {
    int32_t lo, hi;
    Level_GetVariationRange(lo, hi);
    Level_GetMusicTrack();
    Level_GetViewParam();
    Level_HasFlag(0xFFFFFFFFu);
    Level_GetDeathLimit();
    Level_GetTimeLeft();
  }));
  Status_Release(Catch_Try([&] { level.GetStartKind(); }));
  // The intro shows a briefing only when its level's flags ask for none of
  // the skips.
  level.levelFlags[LevelController::Row(level.loadedLevel)] = 0;
  RunIntro(setup, selector);
  setup.Table_(ResourceTable::Level).Put(0, nullptr);
  GameResources_DropRecordBlock(block.data());
  return 0;
}
