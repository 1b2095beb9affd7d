// Menu items: the value steps that the settings' menu actions share.
#pragma once

#include <cstdint>

inline constexpr int32_t kMenuActionDecrement = 2;
inline constexpr int32_t kMenuActionIncrement = 3;
inline constexpr int32_t kMenuActionWrap = 4;

// 2: one down, not below 0; 3: one up, not above the maximum; 4: one up,
// past the maximum to 0. Other actions change nothing.
void MenuItem_StepValue(int32_t action, int32_t maximum, int32_t* value);
