// The session's texts: the lists read from the game folder's text files,
// the name substitution of their templates, and the four message lines
// drawn over the view.
#pragma once

#include <cstdint>

// The five text lists, by number.
enum : uint32_t { kMpTextKill = 0, kMpTextDie = 1, kMpTextSelfKill = 2, kMpTextNames = 3, kMpTextHost = 4 };
inline constexpr uint32_t kMpTextListMax = 10;
// The list's line count, and its line (null outside the list).
uint32_t MpText_Count(uint32_t list);
const char* MpText_Line(uint32_t list, uint32_t index);
// The template into out (cut to size, always ended) with "@1" and "@2"
// replaced by player a's and player b's names.
void MpText_SubstituteNames(char* out, uint32_t size, const char* text, int32_t playerA, int32_t playerB,
                            int32_t namesAreSides);
