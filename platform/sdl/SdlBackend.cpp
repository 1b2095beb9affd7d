#include "SdlBackend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/MessageBox.h"

namespace platform::sdl {

bool Start(std::string& why) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return false;
  }
  // SDL falls back to drivers that draw nowhere: for a person that is no
  // display at all.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    why = std::string("only SDL's ") + driver + " video driver, which shows nothing";
    SDL_Quit();
    return false;
  }
  std::atexit(SDL_Quit);
  return true;
}

int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags) {
  int answers[3];
  const int count = MessageBoxButtons(flags, answers);
  const int defaultAnswer = MessageBoxDefaultAnswer(flags);
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < count; ++i) {
    buttons[i].flags = 0;
    if (answers[i] == defaultAnswer) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (answers[i] == kAnswerCancel || (count == 1)) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[i].buttonid = answers[i];
    buttons[i].text = MessageBoxButtonName(answers[i]);
  }
  Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
  switch (flags & 0xF0) {
    case kBoxIconError:
      kind = SDL_MESSAGEBOX_ERROR;
      break;
    case kBoxIconWarning:
      kind = SDL_MESSAGEBOX_WARNING;
      break;
    default:
      break;
  }
  const SDL_MessageBoxData data{kind, nullptr, title.c_str(), text.c_str(), count, buttons, nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed >= 0) return pressed;
  // A box SDL cannot show is not lost: its text and the answer taken go to
  // standard error, as an unattended run's do.
  std::fprintf(stderr, "[message box] %s: %s [%s] (no box could be shown: %s)\n", title.c_str(), text.c_str(),
               MessageBoxButtonName(defaultAnswer), SDL_GetError());
  return defaultAnswer;
}

}  // namespace platform::sdl
