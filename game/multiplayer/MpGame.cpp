#include "game/multiplayer/MpGame.h"

#include <cstring>

constinit char MpPlayerNames[17][32] = {};
constinit char PlayerInitialsTable[17][6] = {};

void MpText_SubstituteNames(char* buffer, uint32_t size, const char* text, int32_t playerA, int32_t playerB, int32_t) {
  if (!buffer || size == 0) return;
  uint32_t n = 0;
  const auto put = [&](char c) {
    if (n + 1 < size) buffer[n++] = c;
  };
  const auto name = [](int32_t slot) { return slot >= 0 && slot < 17 ? MpPlayerNames[slot] : ""; };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '@' && (p[1] == '1' || p[1] == '2')) {
      for (const char* s = name(p[1] == '1' ? playerA : playerB); *s; ++s) put(*s);
      ++p;
    } else {
      put(*p);
    }
  }
  buffer[n] = 0;
}

void MpMessageLines_Draw() {}
