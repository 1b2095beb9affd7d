#include "game/machines/LevelHooks.h"

// Off until a level starts.
constinit uint8_t LevelWorkersActive = 0;

// No world: nothing kept, nothing shown.
constinit LevelHooks Level_Hooks{
    +[]() { return 0u; },
    +[](int32_t, int32_t) {},
    +[]() {},
    +[](ShortVector& out) {
      out = {0, 0, 0};
    },
    +[](const ShortVector&, int32_t) {},
    +[]() { return 0u; },
    +[]() -> uint32_t* { return nullptr; },
    +[](int32_t) {},
    +[]() {
      return LevelCountdown{nullptr, nullptr, nullptr, nullptr};
    },
    +[]() {},
    +[](ObjectPlayer*, const char*) {},
    +[]() { return false; },
};
