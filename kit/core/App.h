// The application shell: owns the process from the game's entry to its exit.
// It reads the command line and the data directory, creates the window,
// opens the kit's root module, calls the game's open, step and close entry
// points around the message loop, turns deactivation and menu loops into
// suspend and resume, and reports the status that ended the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/Module.h"
#include "platform/Window.h"

extern uint32_t AppRunning;
extern uint32_t AppSuspended;
extern uint32_t AppWantSuspended;
extern uint32_t AppSuspendDebounce;
extern uint32_t AppHasFocus;
extern void* AppInstance;
// The data folder found at start (platform/DataFolder.h), without a
// trailing separator.
extern const char* AppDataDirectory;
extern uint8_t AppOptionSystemMemory;
extern uint8_t AppOptionEmulation;

// What ended a run of the shell: the window closed (a normal quit), the
// window could not be made, the system asked to quit, a bad command line.
inline constexpr StatusCode kAppClosed = 0x3600;
inline constexpr StatusCode kAppNoWindow = 0x3601;
inline constexpr StatusCode kAppQuitMessage = 0x3602;
inline constexpr StatusCode kAppBadCommandLine = 0x3603;

// Message-box flags.
inline constexpr uint32_t kAppBoxOk = 0x001;
inline constexpr uint32_t kAppBoxCancel = 0x002;  // with 0x001: OK and Cancel
inline constexpr uint32_t kAppBoxAbortRetryIgnore = 0x01C;
inline constexpr uint32_t kAppBoxYesNo = 0x060;
inline constexpr uint32_t kAppBoxIconExclamation = 0x080;
inline constexpr uint32_t kAppBoxIconStop = 0x100;
inline constexpr uint32_t kAppBoxIconQuestion = 0x200;
// Answers.
inline constexpr uint32_t kAppAnswerOk = 1, kAppAnswerCancel = 2, kAppAnswerAbort = 4, kAppAnswerRetry = 8,
                          kAppAnswerIgnore = 16, kAppAnswerYes = 32, kAppAnswerNo = 64;

// The game's entry points, called by the shell.
struct AppGameCalls {
  Status (*open)();
  Status (*step)();
  void (*close)();
  void (*suspendAll)();
  void (*resumeAll)();
};

// What the shell needs of the display layer, which builds on it: the layer
// installs its calls when its module opens and removes them when it closes.
// Without them the shell acts as for a windowed display.
struct AppDisplayCalls {
  // Takes the shell's options (AppOptionSystemMemory, AppOptionEmulation).
  Status (*setOptions)(uint8_t systemMemory, uint8_t emulation);
  // Gives the desktop its picture back when the window loses the focus.
  void (*flipToDesktop)();
  // Whether a full-screen display is up, and whether the layer is changing
  // the mode (the window's size messages are then its own).
  bool (*fullScreenActive)();
  bool (*modeChangeInProgress)();
};
void App_SetDisplayCalls(const AppDisplayCalls* calls);

// Returns the process exit code: 0 after a normal quit, 1 after a reported
// failure.
int App_Run(void* instance, void* previousInstance, const char* commandLine, int showState, const char* title,
            int iconId, const AppGameCalls& game);
Status App_ParseCommandLine(void* instance, const char* commandLine);
// The command line's words, as the parse splits them (at blanks and dashes).
std::vector<std::string> App_CommandLineWords(const char* commandLine);
Status App_CreateWindow(int showState, int iconId);
// The handler of the CD device's notifications (the CD music installs it):
// it answers 0 when it handled the code, anything else leaves the message
// to the default handling. Null: none.
using AppMciNotifyHook = int64_t (*)(uint32_t code);
void App_SetMciNotifyHook(AppMciNotifyHook hook);

int64_t App_WindowProc(const platform::WindowMessage& message);
void App_RequestQuit();
uint32_t App_MessageBox(const char* caption, const char* text, uint32_t flags);

// Puts the shell's globals back to their start values (tests, repeated runs).
void App_Reset();

DECLARE_MODULE(AppModule);
