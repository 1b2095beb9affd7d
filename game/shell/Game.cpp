#include "game/shell/Game.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/ErrorBox.h"
#include "game/creatures/Creature.h"
#include "game/creatures/HerdCreature.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/NameEntryPage.h"
#include "game/frontend/Screen.h"
#include "game/frontend/Screens.h"
#include "game/frontend/ScriptedInput.h"
#include "game/frontend/TitleScreens.h"
#include "game/machines/LevelExit.h"
#include "game/objects/ObjectSystem.h"
#include "game/player/PlayerController.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/core/Timer.h"
#include "kit/font/Font.h"
#include "platform/Platform.h"
#include "platform/Run.h"
#include "platform/UserDirs.h"
#include "platform/Window.h"

constinit uint64_t GameFrameCount = 0;

namespace {

constexpr const char* kTitle = "Zoltaric";

Status GameRoot_Init() {
  GameFrameCount = 0;
  Game_InitRenderView(nullptr);
  Preload_LoadOverlay(0);
  CurrentGameFlow = new GameFlow(8000, 125000);
  GameRenderView.projection = &CurrentGameFlow->projection;
  Display* display = Game_SetupDisplay();
  CurrentDisplayHook = new DisplayHook(display);
  display->SetTitle(kTitle);
  LanguageScreen_Create(CurrentGameFlow, CurrentDisplayHook);
  return nullptr;
}

void GameRoot_Shutdown();

// The module's own initialiser returns its failure rather than raising it,
// and leaves nothing of a half-made start behind.
Status GameRoot_InitGuarded() {
  Status s = Catch_Try([] { GameRoot_Init(); });
  if (s) GameRoot_Shutdown();
  return s;
}

void GameRoot_Shutdown() {
  if (CurrentDisplayHook) {
    CurrentDisplayHook->CloseDisplay();
    delete CurrentDisplayHook->screen;
    delete CurrentDisplayHook;
    CurrentDisplayHook = nullptr;
  }
  if (CurrentGameFlow) {
    // The flow's own pages go with it.
    while (CurrentGameFlow->gameScreens.head.next != &CurrentGameFlow->gameScreens.tail) {
      delete static_cast<Screen*>(CurrentGameFlow->gameScreens.head.next->owner);
    }
    delete CurrentGameFlow;
    CurrentGameFlow = nullptr;
  }
}

}  // namespace

void Game_InitRenderView(GameFlow* flow) {
  GameRenderView.camera.matrix = IdentityMatrix;
  GameRenderView.projection = flow ? &flow->projection : nullptr;
  GameRenderView.graphicTable = Resource_Table(ResourceTable::Graphic);
  GameRenderView.colourTable = Resource_Table(ResourceTable::Colour);
  GameRenderView.shapeTable = Resource_Table(ResourceTable::Shape);
  GameRenderView.camera.position.z = 500;
  GameRenderView.fogStart = 3840;
  GameRenderView.fogEnd = 5120;
}

DEFINE_MODULE(GameRootModule, {GameRoot_InitGuarded, GameRoot_Shutdown}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {Noop_ReturnZero, Noop_Void}, {RemovableDriveModule_Open, RemovableDriveModule_Close},
              {TitleMovieModule_Open, TitleMovieModule_Close}, {DisplayModule_Open, DisplayModule_Close},
              {WorldModule_Open, WorldModule_Close}, {CreatureBaseModule_Open, CreatureBaseModule_Close},
              {CatchModule_Open, CatchModule_Close}, {PreloadModule_Open, PreloadModule_Close},
              {SoundVoicesModule_Open, SoundVoicesModule_Close}, {MarkerModule_Open, MarkerModule_Close},
              {LevelIntroScreenModule_Open, LevelIntroScreenModule_Close},
              {NameEntryModule_Open, NameEntryModule_Close},
              {PlayerControllerModule_Open, PlayerControllerModule_Close},
              {ObjectSystemModule_Open, ObjectSystemModule_Close})

Status GameRoot_Open() { return GameRootModule_Open(); }
void GameRoot_Close() { GameRootModule_Close(); }

void Game_SuspendAll() { TaskLoop_SuspendAll(); }
void Game_ResumeAll() { TaskLoop_ResumeAll(); }

void Game_QuitKeyHandler(uint32_t, int32_t pressed, uint64_t) {
  if (pressed) App_RequestQuit();
}

Status Game_Step() {
  // A scripted run's keys and shots of the frames presented so far.
  ScriptedInput_Pass();
  Status s = Catch_Try([] { TaskLoop_RunFrame(); });
  ++GameFrameCount;
  const int64_t limit = platform::FramesLimit();
  if (limit >= 0 && platform::PresentedFrames() >= static_cast<uint64_t>(limit)) App_RequestQuit();
  if (!s) return nullptr;
  switch (s->Code()) {
    case kDDCallsFailed:
    case kDDCallsSurfaceLost:
    case kDisplayRestored:
      Status_Release(s);
      return nullptr;
    case kDDCallsNoDriver: {
      Status_Release(s);
      // The hook lets go of the old display first, so that a failed search
      // leaves nothing for shut-down to delete twice.
      if (CurrentDisplayHook) CurrentDisplayHook->CloseDisplay();
      return Catch_Try([] {
        Display* display = Game_SetupDisplay();
        // Without a hook nothing would own the display: it goes at once.
        if (!CurrentDisplayHook) {
          delete display;
          return;
        }
        CurrentDisplayHook->SetDisplay(display);
        display->SetTitle(kTitle);
      });
    }
    case kTimerScheduleFailed:
      Game_ErrorBox("Failed to claim multimedia timer. You may need to reboot.", s);
      return s;
    default:
      if (Status t = Catch_Try([s] { Game_ReportStatus(s); })) {
        Status_Release(t);
        Game_ErrorBox("Fatal Error", s);
      }
      return s;
  }
}

namespace {

constexpr int32_t kReportShade = 42;

// The report's text over the current frame, wrapped in the middle half of
// the display. Without an open display or a font only the box remains.
void DrawReportText(const char* text) {
  Display* display = CurrentDisplayHook ? CurrentDisplayHook->GetDisplay() : nullptr;
  const void* font = Resource_Entry(ResourceTable::Font, 0);
  if (!display || !display->IsOpen() || !display->GetRenderer() || !font) return;
  const int32_t width = static_cast<int32_t>(display->GetWidth());
  const int32_t height = static_cast<int32_t>(display->GetHeight());
  TextRecord record{};
  record.text = text;
  record.x = width / 4;
  record.y = height / 2;
  record.font = Font{static_cast<const uint8_t*>(font)};
  record.colour = DefaultTextColour;
  if (const void* shade = Resource_Entry(ResourceTable::Shade, kReportShade)) std::memcpy(&record.colour, shade, 4);
  record.glyphGraphic = [](uint32_t entry) { return Game_GetGraphic(static_cast<int16_t>(entry)); };
  record.wrapWidth = width / 2;
  record.flags = 0;
  display->CheckRestore();
  Font_DrawTextWrapped(*display->GetRenderer(), &record);
  display->Unlock();
  display->Present();
}

}  // namespace

void Game_ReportStatus(Status s) {
  char text[1000];
  Status_Describe(text, sizeof text, s);
  DrawReportText(text);
  Game_ErrorBox(text, nullptr);
}

namespace {

void ErrorBoxSink(const char* text, Status s) { Game_ErrorBox(text, s); }

}  // namespace

namespace {

constexpr const char* kUsage =
    "Usage: zoltaric [-systemmemory] [-emulation] [--help]\n"
    "  -systemmemory  keeps the display's surfaces in system memory\n"
    "  -emulation     draws without the display's hardware help (system-memory surfaces)\n"
    "  --help, -h     prints this and exits\n"
    "Variables: ZOLTARIC_PLATFORM=sdl|headless, ZOLTARIC_DATA=DIR, ZOLTARIC_FRAMES=N, ZOLTARIC_STEP_MS=1..1000,\n"
    "  ZOLTARIC_SCREENSHOT=FILE.png, ZOLTARIC_INPUT=FILE, ZOLTARIC_3D=1, ZOLTARIC_NO_3D=1, ZOLTARIC_NO_BOX=1,\n"
    "  ZOLTARIC_NET=enet|hub, ZOLTARIC_NET_PORT=D[,S], ZOLTARIC_NET_PROBE=A[,B...]\n"
    "See README.md, \"Running\", for what each does.\n";

// A word the command line does not know, or help asked for.
enum class Words { Known, Help, Unknown };

Words ReadWords(const char* commandLine) {
  Words found = Words::Known;
  for (const std::string& word : App_CommandLineWords(commandLine)) {
    if (word == "help" || word == "h") return Words::Help;
    if (word != "systemmemory" && word != "emulation") found = Words::Unknown;
  }
  return found;
}

}  // namespace

int Game_Main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const Words words = ReadWords(commandLine.c_str());
  if (words == Words::Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The start still ends with the command line's own status; the usage says
  // what it takes.
  if (words == Words::Unknown) std::fputs(kUsage, stderr);
  // A frame count or step that is not one must not make the run interactive
  // or change its pace unasked.
  for (const auto valid : {platform::FramesLimitValid, platform::StepMillisecondsValid}) {
    if (std::string why; !valid(&why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
  }
  // A window nobody can see is not a game: only a headless run asked for
  // goes on without a display.
  if (const std::string why = platform::MissingDisplay(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (!ScriptedInput_Start()) return 1;
  // A signal ends the start as it ends the run, also while the boxes of the
  // modules that open before the window are up.
  platform::CatchTerminationSignals();
  // The error box becomes the report sink, unless someone installed their own.
  const StatusReportSink old = Status_SetReportSink(ErrorBoxSink);
  if (old != Status_DefaultReportSink) Status_SetReportSink(old);
  // The game's tables hold the records of every overlay the root loads. A
  // module of theirs that cannot open has been reported through the sink.
  // The Creature type opens the herd creatures' module.
  HerdCreature_RegisterTypes();
  int code = 1;
  if (Status s = GameResources_Install()) {
    Status_Release(s);
  } else {
    static constexpr AppGameCalls kGame{GameRoot_Open, Game_Step, GameRoot_Close, Game_SuspendAll, Game_ResumeAll};
    code = App_Run(nullptr, nullptr, commandLine.c_str(), 1, kTitle, 101, kGame);
    GameResources_Remove();
  }
  Status_SetReportSink(old);
  ScriptedInput_Stop();
  // A run ended by a signal says so to whoever sent it, as the shell does.
  if (const int signal = platform::TerminationSignalReceived()) return 128 + signal;
  return code;
}
