#include "game/shell/DisplaySetup.h"

#include "platform/WindowShape.h"

#include <cstring>
#include <memory>

#include "game/base/InputBindings.h"
#include "game/base/Settings.h"
#include "game/shell/Game.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

constinit uint32_t DisplayFallbackNoticeShown = 0;

namespace {

constexpr const char* kTitle = "Zoltaric";

// The modes a data set without Display records opens in: every resolution
// index has a 16-bit, double-buffered mode.
constexpr DisplaySettings kBuiltInModes[5] = {
    {512, 384, 0, 16, 0, 0, 2, 0, 0, 0, 0},  {640, 480, 0, 16, 0, 0, 2, 0, 0, 0, 0},
    {800, 600, 0, 16, 0, 0, 2, 0, 0, 0, 0},  {1024, 768, 0, 16, 0, 0, 2, 0, 0, 0, 0},
    {1280, 960, 0, 16, 0, 0, 2, 0, 0, 0, 0},
};

uint32_t& Word(int word) { return Settings_Get()[word]; }

void ReadLayoutSize(const Display& display) {
  const void* width = Resource_Entry(ResourceTable::Number, 0);
  const void* height = Resource_Entry(ResourceTable::Number, 1);
  if (width)
    std::memcpy(&LayoutWidth, width, 4);
  else
    LayoutWidth = static_cast<int32_t>(display.GetWidth());
  if (height)
    std::memcpy(&LayoutHeight, height, 4);
  else
    LayoutHeight = static_cast<int32_t>(display.GetHeight());
}

// The game's frames fill the renderer's draw list up to kGameDrawListBytes.
// A renderer is made as its display opens, so the buffer is sized there,
// once, and every frame after only empties it.
void SizeDrawList(const Display& display) {
  if (Renderer* renderer = display.GetRenderer()) renderer->SetBufferSize(kGameDrawListBytes);
}

// add 1; 2 or more becomes 0
void Toggle(int word) {
  uint32_t& value = Word(word);
  value = value + 1 >= 2 ? 0 : value + 1;
}

void ShowFallbackNotice(int32_t textId) {
  const char* text = static_cast<const char*>(Resource_Entry(ResourceTable::Text, textId));
  Game_ErrorBox(text ? text : "The display could not be opened as chosen; another mode is used.", nullptr);
  DisplayFallbackNoticeShown = 1;
}

// What the player chose, as the search compares it with what opened: the
// stored Renderer counts as chosen even though the load made a 0 a 1.
struct DisplayChoice {
  uint32_t renderer, fullScreen, filtering;
  int32_t resolution;
  bool operator==(const DisplayChoice&) const = default;
};

DisplayChoice CurrentChoice() {
  return {Word(kSettingRenderer), Word(kSettingFullScreen), Word(kSettingBilinearFiltering),
          Settings_Word(kSettingResolution)};
}

}  // namespace

void Game_GetDisplaySettings(DisplaySettings* out) {
  const int32_t resolution = Settings_Word(kSettingResolution);
  if (const void* record = Resource_Entry(ResourceTable::Display, resolution)) {
    std::memcpy(out, record, sizeof *out);
  } else {
    *out = kBuiltInModes[resolution >= 0 && resolution < 5 ? resolution : 2];
    // As the Display loader does for its records.
    out->window = platform::AppWindowId();
  }
  out->rendererKind = static_cast<uint8_t>(Word(kSettingRenderer));
  out->bilinear = static_cast<uint8_t>(Word(kSettingBilinearFiltering));
  out->fullScreen = static_cast<uint8_t>(Word(kSettingFullScreen));
  out->systemMemory = (Word(kSettingRenderer) != 0 && Word(kSettingFullScreen) != 0) ? 0 : 1;
}

int32_t Game_DisplayVariant(int32_t resolution) {
  switch (resolution) {
    case 0:
    case 1:
    case 3:
    case 4:
      return resolution;
    default:
      return 2;
  }
}

int32_t Game_LanguageVariant() {
  const uint32_t language = Word(kSettingLanguage);
  return language < 6 ? static_cast<int32_t>(language) : 0;
}

void Game_ApplyDisplayVariants(int32_t resolution) {
  const uint32_t sensitivity = Word(kSettingSensitivity) & 15;
  Status_Throw(InputBindings_SetSensitivity(static_cast<int32_t>((sensitivity << 27) | 0x7FFFFFFu)));
  Preload_SetVariants(Game_DisplayVariant(resolution), Game_LanguageVariant());
}

Display* Game_SetupDisplay() {
  Status last = nullptr;
  DisplayChoice chosen = CurrentChoice();
  if (StoredRendererChoice >= 0) chosen.renderer = static_cast<uint32_t>(StoredRendererChoice);
  // The notice a failure with no usable driver owes, shown once a display
  // is up that is not the one chosen: a start that falls back to what the
  // player already has says nothing.
  int32_t notice = -1;
  for (int filtering = 0; filtering < 2; ++filtering) {
    for (int renderer = 0; renderer < 2; ++renderer) {
      for (int fullScreen = 0; fullScreen < 2; ++fullScreen) {
        // A stored negative resolution starts at the lowest.
        const int32_t start = std::min(std::max(Settings_Word(kSettingResolution), 0), 4);
        for (int32_t r = start; r >= 0; --r) {
          Settings_Word(kSettingResolution) = r;
          DisplaySettings settings;
          Game_GetDisplaySettings(&settings);
          auto display = std::make_unique<Display>(settings);
          Status s = Catch_Try([&] { display->Open(); });
          if (!s) {
            Status_Release(last);
            // The display is handed out only once its variants are in force:
            // a raise here closes it again on the way out.
            Game_ApplyDisplayVariants(r);
            ReadLayoutSize(*display);
            SizeDrawList(*display);
            if (notice >= 0 && !(CurrentChoice() == chosen)) ShowFallbackNotice(notice);
            return display.release();
          }
          if (s->Code() == kDDCallsNoDriver && !DisplayFallbackNoticeShown && notice < 0) {
            notice = settings.fullScreen == 0 ? 44 : 45;
          }
          Status_Release(last);
          last = s;
          display->Close();
        }
        Settings_Word(kSettingResolution) = start;
        Toggle(kSettingFullScreen);
      }
      Toggle(kSettingRenderer);
    }
    Toggle(kSettingBilinearFiltering);
  }
  // No combination opened: the last failure says why.
  Status_Throw(last);
  return nullptr;
}

void Game_ReopenDisplay(DisplayHook* hook, int32_t resolution) {
  DisplaySettings settings;
  Game_GetDisplaySettings(&settings);
  auto fresh = std::make_unique<Display>(settings);
  Display* old = hook->GetDisplay();
  if (old) old->Close();
  Status s = Catch_Try([&] {
    fresh->Open();
    fresh->SetTitle(kTitle);
    SizeDrawList(*fresh);
  });
  if (s) {
    // The failed display may hold its device: close it before it goes.
    fresh->Close();
    fresh.reset();
    if (old) {
      Display_DeviceChoice = old->openedDevice;
      if (Status t = Catch_Try([old] {
            old->Open();
            SizeDrawList(*old);
          }))
        Status_Release(t);
    }
    Status_Throw(s);
  }
  delete old;
  Display* opened = fresh.release();
  hook->SetDisplay(opened);
  Game_ApplyDisplayVariants(resolution);
  ReadLayoutSize(*opened);
}

void Game_ToggleFullScreen(uint32_t, int32_t pressed, uint64_t) {
  if (!pressed) return;
  ControlEvents_Flush();
  uint32_t& fullScreen = Word(kSettingFullScreen);
  const uint32_t old = fullScreen;
  fullScreen = fullScreen == 0 ? 1 : 0;
  int32_t resolution = Settings_Word(kSettingResolution);
  if (resolution >= 5) resolution = 4;
  DisplayHook* hook = Game_GetDisplayHook();
  if (!hook) return;
  if (Status s = Catch_Try([&] { Game_ReopenDisplay(hook, resolution); })) {
    Status_Release(s);
    fullScreen = old;
  }
}
