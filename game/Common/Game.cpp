#include "game/Common/Game.h"

#include "kit/core/Timer.h"

int Game_Main(int, char**) {
  // The kit's spine: the timer module opens memory and catch frames first.
  if (Status s = TimerModule_Open()) {
    Status_Release(s);
    return 1;
  }
  TimerModule_Close();
  return 0;
}
