// The force-feedback effect projects of the sample set, in the text format
// the force-feedback module reads.
#pragma once

#include <filesystem>
#include <string>

enum class EffectProjectKind { Wheel, ForceFeedback, Vibro };

// The 26 effects of the kind: springs on both axes for the wheel and the
// force-feedback stick, rumble in place of forces and no springs for pads.
std::string EffectProjectText(EffectProjectKind kind);
// "ZoltWheel.ifr", "ZoltFF.ifr" and "ZoltVibro.ifr" into the folder.
void WriteEffectProjects(const std::filesystem::path& folder);
