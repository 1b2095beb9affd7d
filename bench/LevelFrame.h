// Level 22 of the sample set running in the game's flow for the benches:
// the bench's own data (the sample's last display record, 1280 x 960, made
// 1920 x 1080), a headless driver that offers 1920 x 1080 too, and the
// level started with extra objects when asked. Shared by the level frame's
// and the head-up display's benches.
#pragma once

#include <cstdint>
#include <string>

#include "DataBuilder.h"
#include "GameSession.h"
#include "SampleMenus.h"
#include "SampleSet.h"
#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/objects/GameObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/shell/Game.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"

namespace levelbench {

// The display records the bench asks for: 1 the sample's 640 x 480, 4 its
// 1280 x 960 made 1920 x 1080 (with half its width in the display variant).
inline constexpr int kResolutions[2][3] = {{1, 640, 480}, {4, 1920, 1080}};

inline std::string WriteBenchSet(const std::string& folder) {
  namespace db = databuilder;
  db::WriteSampleSet(folder);
  db::SampleSet set = db::MakeSampleSet();
  std::vector<db::DisplaySettings> modes = db::SampleDisplayModes();
  const db::Bytes sample = db::DisplaySection(modes);
  modes[4].width = 1920;
  modes[4].height = 1080;
  for (db::SampleFile& file : set.files) {
    if (file.id != 0) continue;
    if (file.variant == db::kBase) {
      for (db::Bytes& section : file.sections)
        if (section == sample) section = db::DisplaySection(modes);
    } else if (file.variant == db::kDisplayVariant && file.displayVariant == 4) {
      file.sections = {db::WordSection({960, 960})};
    } else {
      continue;
    }
    db::WriteOverlayFile(db::OverlayFilePath(folder, file.id, file.variant, file.displayVariant, file.languageVariant),
                         file.sections);
  }
  return folder;
}

// The bench's driver: the headless one, offering 1920 x 1080 too, on a
// desktop it fits into.
inline platform::VideoDevice BenchDriver() {
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.modes.push_back({1920, 1080, 16});
  driver.desktop = {2560, 1440, 16};
  return driver;
}

struct LevelFrame : GameSession {
  Screen* screen = nullptr;

  // Kind 0 is the software renderer, 1 the 3D-hardware renderer on the GL
  // device (llvmpipe here).
  LevelFrame(int objects, int resolution, int kind = 0)
      : GameSession(WriteBenchSet(BenchFolder("frame")), kResolutions[resolution][0], kResolutions[resolution][1],
                    kResolutions[resolution][2], BenchDriver(), kind) {
    Catch_Try([&] {
      flow->RequestMode(kModeLevelStart);
      flow->ApplyModeChange();
      flow->RequestMode(kModeLevel);
      flow->ApplyModeChange();
    });
    for (int i = 0; Count() < objects; ++i) {
      const int16_t at[3] = {static_cast<int16_t>(-2000 + 200 * (i % 20)), 300,
                             static_cast<int16_t>(-1000 + 200 * (i / 20))};
      if (!ObjectFactory_Create(static_cast<int16_t>(2 + i % 5), nullptr, at, nullptr, -1, kCreateLocal,
                                NoObjectHandle))
        break;
    }
    TaskListNode* n = flow->gameScreens.head.next;
    screen = static_cast<Screen*>(n->owner);
  }
  int Count() const {
    int n = 0;
    for (ObjectListNode* o = flow->world.objects.physical.First(); o; o = ObjectList_Next(o)) ++n;
    return n;
  }
  int Kind() const { return display->GetRenderer()->Table() == &SoftwareRendererTable ? 0 : 1; }
  // The objects the last draw found in view and drew.
  int Drawn() const {
    int n = 0;
    for (ObjectListNode* o = flow->world.objects.physical.First(); o; o = ObjectList_Next(o))
      if (static_cast<GameObject*>(o->owner)->flags & kFlagVisible) ++n;
    return n;
  }
  void Tick() {
    Catch_Try([&] { flow->world.Tick(20000, 20000); });
  }
  void Draw() {
    Catch_Try([&] { screen->Draw(display); });
  }
  void Present() {
    Catch_Try([&] { screen->Present(display); });
  }
};

}  // namespace levelbench
