// The Graphic records the particles' sprites show, in the overlay every
// level loads (48). The data builder paints them at these ids.
#pragma once

#include <cstdint>

namespace particle_graphics {
inline constexpr int16_t kSpark = 600;
inline constexpr int16_t kFlame = 601;     // 601..604, small to large
inline constexpr int16_t kFireball = 605;  // 605..608, bright to dying
inline constexpr int16_t kSmoke = 609;     // 609..612: pale, grey, dark, brown
inline constexpr int16_t kDust = 613;      // 613..616: earth, grass, rock, sand
inline constexpr int16_t kChip = 617;      // 617..620: earth, grass, rock, wood
inline constexpr int16_t kDroplet = 621;
inline constexpr int16_t kSplashRing = 622;  // 622..625, small to wide
inline constexpr int16_t kBubble = 626;
inline constexpr int16_t kGlow = 627;
inline constexpr int16_t kFirst = 600;
inline constexpr int16_t kCount = 28;
}  // namespace particle_graphics
