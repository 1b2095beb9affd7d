#include "game/base/ErrorBox.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/core/App.h"
#include "kit/core/File.h"
#include "kit/core/Preload.h"
#include "platform/UserDirs.h"

namespace {

constexpr const char* kCaption = "Zoltaric";
// The status areas of the movie player and the input devices.
constexpr StatusCode kMovieStatusArea = 0x3D00;
constexpr StatusCode kInputStatusArea = 0x0B00;

// An unattended run that fails must still name what failed.
void WriteDiagnostic(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  platform::AppendDebugLog(text);
}

}  // namespace

void Game_ErrorBox(const char* text, Status s) {
  if (!s) {
    App_MessageBox(kCaption, text, kAppBoxOk | kAppBoxIconStop);
    return;
  }
  char described[1000];
  Status_Describe(described, sizeof described, s);
  WriteDiagnostic(described);

  const StatusCode code = s->Code();
  const StatusCode area = code & ~0xFFu;
  const char* message = "An error has occurred in your application. Press Cancel for more information";
  uint32_t buttons = kAppBoxOk | kAppBoxCancel;
  if (area == kMovieStatusArea) {
    message = "An error occured attempting to play video from the CD";
  } else if (area == kDSoundFailed) {
    message = "An error occured with Direct X (sound)";
  } else if (area == kDDCallsFailed) {
    message = "An error occured with Direct X (draw)";
  } else if (area == kInputStatusArea) {
    message = "An error occured with Direct X (input)";
  } else if (code == kPreloadCorrupt) {
    message = "Preload resource file missing or corrupt";
    buttons = kAppBoxOk;
  } else if (code == kOutOfMemory) {
    message = "Out of Memory";
    buttons = kAppBoxOk;
  } else if (code == kFileReadFailed || code == kDataCorrupt) {
    message = "Data file corrupted";
  }
  // A file that cannot be opened is named with why, so that the player can
  // mend it: the box says it at once.
  std::string opening;
  if (const auto* named = dynamic_cast<const TextStatus*>(s); named && code == kFileOpenFailed) {
    opening = std::string("A file of the game cannot be opened: ") + named->Text();
    message = opening.c_str();
    buttons = kAppBoxOk;
  }
  if (App_MessageBox(kCaption, message, buttons | kAppBoxIconStop) == kAppAnswerCancel) {
    App_MessageBox(kCaption, text, kAppBoxOk | kAppBoxIconStop);
  }
}

void Game_Report(const char* format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  // The box is fixed; the message itself goes where debug.log is promised.
  WriteDiagnostic(message);
  Game_ErrorBox("If you get here, try changing Game_Report in Game\n", nullptr);
}

void Game_RequestQuit() { App_RequestQuit(); }
