/*
 * Carries a run from the command line to the exit code. App_Run parses the words, then opens the
 * window, the root module and the game in that order, and a failure at one stage skips the later
 * ones. The loop takes at most one window message and one game step per pass until a status or a
 * cleared AppRunning ends it. App_WindowProc turns messages into changes of the shared App
 * globals, with suspend changes held back by a debounce count that the loop runs down.
 */
#include "kit/core/App.h"

#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/InputDevice.h"
#include "kit/core/Status.h"
#include "platform/DataFolder.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Run.h"
#include "platform/UserDirs.h"
#include "platform/WindowShape.h"

constinit uint32_t AppRunning = 1;
constinit uint32_t AppSuspended = 0;
constinit uint32_t AppWantSuspended = 0;
// Loop passes still to finish before a suspend request may act at once. With 2, requests seen in
// the first two passes are just recorded, and the end of the second pass applies the last one if
// it differs from AppSuspended.
constinit uint32_t AppSuspendDebounce = 2;
constinit uint32_t AppHasFocus = 0;
constinit void* AppInstance = nullptr;
constinit const char* AppDataDirectory = "";
constinit uint8_t AppOptionSystemMemory = 0;
constinit uint8_t AppOptionEmulation = 0;

namespace {

constinit const StaticStatus WindowStatus{kAppNoWindow};
constinit const StaticStatus QuitMessageStatus{kAppQuitMessage};
constinit const StaticStatus CommandLineStatus{kAppBadCommandLine};
constinit const StaticStatus CloseStatus{kAppClosed};

// The data directory has no length limit here.
std::string& DataDirectoryText() {
  // Allocated once and not destroyed, so AppDataDirectory can point into it until the process
  // ends.
  static std::string* text = new std::string;
  return *text;
}

constinit const AppGameCalls* Game = nullptr;

void ApplySuspend(uint32_t wanted) {
  AppSuspended = wanted;
  if (Game) (wanted ? Game->suspendAll : Game->resumeAll)();
  AppSuspendDebounce = 1;
}

// Records the wish in any case, so a request that comes during the debounce is not lost: App_Run
// compares it with AppSuspended when the count reaches zero.
void SuspendRequest(uint32_t wanted) {
  AppWantSuspended = wanted;
  if (AppSuspended == wanted || AppSuspendDebounce != 0) return;
  ApplySuspend(wanted);
}

constinit const AppDisplayCalls* DisplayCalls = nullptr;

// The command line is read after the display layer opened: its options
// reach the layer here.
Status App_Init() {
  return DisplayCalls ? DisplayCalls->setOptions(AppOptionSystemMemory, AppOptionEmulation) : nullptr;
}

}  // namespace

void App_SetDisplayCalls(const AppDisplayCalls* calls) { DisplayCalls = calls; }

void App_Reset() {
  AppRunning = 1;
  AppSuspended = 0;
  AppWantSuspended = 0;
  AppSuspendDebounce = 2;
  AppHasFocus = 0;
}

Status App_ParseCommandLine(void* instance, const char* commandLine) {
  // Without the data the start goes on to the preload's own failure, which
  // names the file; the search first says where it looked.
  const platform::DataFolderSearch search = platform::FindDataFolder();
  if (search.found.empty()) {
    const std::string text = platform::DataFolderMissingText(search);
    std::fprintf(stderr, "%s\n", text.c_str());
    platform::AppendDebugLog(text.c_str());
  }
  // With nothing found, the first folder tried stands in, so AppDataDirectory still names a place
  // that was searched. If none was tried either, the path is empty.
  std::string dir = (search.found.empty() && !search.tried.empty() ? search.tried.front() : search.found).string();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  DataDirectoryText() = dir;
  // Taken after the assignment, which may move the text and leave an older pointer dangling.
  AppDataDirectory = DataDirectoryText().c_str();
  // The game names its data files without a folder.
  platform::SetDataFolder(dir);

  AppOptionSystemMemory = 0;
  AppOptionEmulation = 0;
  for (const std::string& word : App_CommandLineWords(commandLine)) {
    if (word == "systemmemory") {
      AppOptionSystemMemory = 1;
    } else if (word == "emulation") {
      AppOptionEmulation = 1;
    } else {
      // The first unknown word ends the parse. The data folder and the options read before it stay
      // set, while AppInstance keeps its old value.
      return &CommandLineStatus;
    }
  }
  AppInstance = instance;
  return nullptr;
}

// Null reads as an empty line. Runs of blanks and dashes separate words and are dropped, so
// "-systemmemory --emulation" gives two words and "a-b" gives "a" and "b".
std::vector<std::string> App_CommandLineWords(const char* commandLine) {
  const std::string line = commandLine ? commandLine : "";
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '-')) ++i;
    if (i >= line.size()) break;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '-') ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

Status App_CreateWindow(int, int) {
  if (platform::CreateAppWindow("Frame", 328, 267) != platform::kOk) return &WindowStatus;
  return nullptr;
}

namespace {
constinit AppMciNotifyHook MciNotifyHook = nullptr;
}  // namespace

void App_SetMciNotifyHook(AppMciNotifyHook hook) { MciNotifyHook = hook; }

int64_t App_WindowProc(const platform::WindowMessage& m) {
  using K = platform::WindowMessageKind;
  switch (m.kind) {
    case K::Activate:
    case K::ExitMenuLoop:
      if (AppRunning) SuspendRequest(0);
      return 0;
    case K::Deactivate:
    case K::EnterMenuLoop:
      if (AppRunning) SuspendRequest(1);
      return 0;
    case K::SetFocus:
      AppHasFocus = 1;
      InputDevice_OnSetFocus();
      return 0;
    case K::KillFocus:
      if (DisplayCalls) DisplayCalls->flipToDesktop();
      InputDevice_OnKillFocus();
      AppHasFocus = 0;
      return 0;
    case K::Close:
      // The window stays up here: App_Run sees the flag before the next step, closes the game and
      // then destroys the window.
      AppRunning = 0;
      return 0;
    case K::SetCursor:
      // A full-screen display shows no pointer while it has the focus.
      if (DisplayCalls && DisplayCalls->fullScreenActive() && AppHasFocus) {
        platform::ShowAppCursor(false);
        return 1;
      }
      return platform::DefaultWindowProc(m);
    case K::Size:
      // The display layer's own mode changes resize the window.
      if (DisplayCalls && DisplayCalls->modeChangeInProgress()) return 0;
      return platform::DefaultWindowProc(m);
    case K::MciNotify:
      if (MciNotifyHook && MciNotifyHook(m.a) == 0) return 0;
      return platform::DefaultWindowProc(m);
    case K::DeviceChange:
      // Media arrival (1) and removal (2) of the drives in the mask.
      if (m.a == 1 || m.a == 2) InputDevice_OnDeviceChange(m.b, m.a);
      return platform::DefaultWindowProc(m);
    case K::Quit:
      return 0;
  }
  return 0;
}

void App_RequestQuit() { AppRunning = 0; }

uint32_t App_MessageBox(const char* caption, const char* text, uint32_t flags) {
  uint32_t box = platform::kBoxOk;
  // Any bit of a group selects it, and the tests run in order: 0x003 gives OK and Cancel, 0x01C
  // gives Abort, Retry and Ignore, and 0x002 alone stays a plain OK box.
  if (flags & kAppBoxOk) {
    box = (flags & kAppBoxCancel) ? platform::kBoxOkCancel : platform::kBoxOk;
  } else if (flags & kAppBoxAbortRetryIgnore) {
    box = platform::kBoxAbortRetryIgnore;
  } else if (flags & kAppBoxYesNo) {
    box = platform::kBoxYesNo;
  }
  // At most one icon is set, with stop ahead of exclamation and exclamation ahead of question.
  if (flags & kAppBoxIconStop) {
    box |= platform::kBoxIconError;
  } else if (flags & kAppBoxIconExclamation) {
    box |= platform::kBoxIconWarning;
  } else if (flags & kAppBoxIconQuestion) {
    box |= platform::kBoxIconQuestion;
  }
  switch (platform::ShowMessageBox(caption ? caption : "", text ? text : "", box)) {
    case platform::kAnswerCancel:
      return kAppAnswerCancel;
    case platform::kAnswerAbort:
      return kAppAnswerAbort;
    case platform::kAnswerRetry:
      return kAppAnswerRetry;
    case platform::kAnswerIgnore:
      return kAppAnswerIgnore;
    case platform::kAnswerYes:
      return kAppAnswerYes;
    case platform::kAnswerNo:
      return kAppAnswerNo;
    default:
      return kAppAnswerOk;
  }
}

int App_Run(void* instance, void*, const char* commandLine, int showState, const char*, int iconId,
            const AppGameCalls& game) {
  App_Reset();
  Game = &game;
  platform::CatchTerminationSignals();
  platform::BeginRun();
  bool stalled = false;
  Status status = App_ParseCommandLine(instance, commandLine);
  if (!status) status = App_CreateWindow(showState, iconId);
  if (!status) status = AppModule_Open();
  if (!status) {
    // When the open fails, the game's close is not called, so open has to undo its own partial
    // work.
    status = game.open();
    if (status) {
      AppModule_Close();
    } else {
      while (AppRunning) {
        if (!platform::MainLoopPass()) {
          // Kept apart from the status, since kAppClosed alone would give exit code 0.
          stalled = true;
          status = &CloseStatus;
          break;
        }
        platform::WindowMessage message;
        if (platform::PeekWindowMessage(message)) {
          if (message.kind == platform::WindowMessageKind::Quit) {
            status = &QuitMessageStatus;
            break;
          }
          App_WindowProc(message);
        }
        if (!AppRunning) {
          status = &CloseStatus;
          break;
        }
        if ((status = game.step()) != nullptr) break;
        // The count runs down after the step. A change applied here sets it back to 1, so a
        // request in the next pass waits until that pass ends.
        if (AppSuspendDebounce != 0 && --AppSuspendDebounce == 0 && AppWantSuspended != AppSuspended) {
          ApplySuspend(AppWantSuspended);
        }
      }
      if (status) AppRunning = 0;
      game.close();
      AppModule_Close();
    }
  }
  platform::DestroyAppWindow();
  platform::EndRun();
  Game = nullptr;
  // The status is released after its report: nothing else owns it now.
  const bool failed = status && status->Code() != kAppClosed;
  if (failed) Status_Report(status);
  Status_Release(status);
  // A quit asked for in game.step ends the loop with a null status and gives 0; a stall gives 1
  // without a report.
  return failed || stalled ? 1 : 0;
}

// App_Init passes on the parsed options, so the command line has to be read before this module
// opens.
DEFINE_MODULE(AppModule, {App_Init, Noop})
