/*
 * Steps a caller's value in place by one; a value already above the maximum stays put on increment
 * and wraps to 0.
 */
#include "game/frontend/MenuItem.h"

void MenuItem_StepValue(int32_t action, int32_t maximum, int32_t* value) {
  switch (action) {
    case kMenuActionDecrement:
      if (*value > 0) --*value;
      break;
    case kMenuActionIncrement:
      if (*value < maximum) ++*value;
      break;
    case kMenuActionWrap:
      *value = *value >= maximum ? 0 : *value + 1;
      break;
    default:
      break;
  }
}
