// The effect project files: text, at most 64 KiB.
//
//   zoltaric-effects 1
//   # a comment
//   effect FireBullets iterations 1
//     sine magnitude 6000 period 50 duration 120
//     constant magnitude 3000 duration 40 direction 0 1
//   end
//
// The first line names the format and its version. Each "effect" line
// opens a compound effect: its name (1 to 31 bytes, no spaces, unique in
// the file) and optionally "iterations N" (the count a start with the
// project's own count uses; 1 when absent). Then one line per primitive
// effect (at most 16) and "end". At most 26 effects. A primitive line is a
// shape, then keys each followed by its value(s):
//   spring, damper (type 4): coefficient, negative-coefficient,
//     saturation, negative-saturation, deadband, centre X Y
//   sine, triangle, sawtooth (type 3): magnitude, period (ms), offset, phase
//   constant (type 1): magnitude
//   ramp (type 2): start, end
//   rumble (type 5): low, high (0..65535)
// and for every shape: duration (ms, 0 = until stopped), gain, delay,
// direction X Y, envelope ATTACK-LEVEL ATTACK-MS FADE-LEVEL FADE-MS.
// Numbers are decimal integers (magnitudes -10000..10000, coefficients
// -100000..100000). A negative
// coefficient or saturation left out equals the positive one. Anything
// else (an unknown word, a missing value, a number out of range, a
// repeated name, a line past the limits) makes the whole file malformed.
#pragma once

#include <string>
#include <vector>

#include "platform/Haptics.h"

namespace platform {

struct EffectProjectEntry {
  std::string name;
  uint32_t iterations = 1;
  std::vector<HapticParams> primitives;
};

inline constexpr size_t kEffectProjectMaxBytes = 64 * 1024;
inline constexpr size_t kEffectProjectMaxEffects = 26;
inline constexpr size_t kEffectProjectMaxPrimitives = 16;
inline constexpr size_t kEffectProjectMaxName = 31;

// False with the reason ("line 4: unknown key 'speed'") when malformed.
bool ParseEffectProject(const std::string& text, std::vector<EffectProjectEntry>* out, std::string* why);
// The text form the parser reads (what the data builder writes).
std::string FormatEffectProject(const std::vector<EffectProjectEntry>& effects);

}  // namespace platform
