/*
 * Builds the force-feedback effect projects as text from one table and writes them to disk.
 * EffectProjectText turns the table into a header line and one block per effect, taking either the
 * force or the rumble column by kind. WriteEffectProjects calls it once for each of its three
 * files, so a changed row reaches every project that uses that column. Nothing is kept between
 * calls.
 */
#include "EffectProjects.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// One row of the table. The strings go into the project text unchanged and unchecked, so they must
// already be in the format the module reads.
struct ForceEffect {
  const char* name;
  const char* force;   // the primitives of the force devices
  const char* rumble;  // the pad's, empty for none
};

// Springs first: the force module scales every spring by the XSpring's
// coefficient (10000 = full strength).
constexpr ForceEffect kEffects[] = {
    {"XSpring", "spring coefficient 10000 saturation 10000 deadband 0 centre 0 0 direction 1 0", ""},
    {"YSpring", "spring coefficient 10000 saturation 10000 deadband 0 centre 0 0 direction 0 1", ""},
    {"TruckMode", "sine magnitude 3000 period 80 duration 400", "rumble low 30000 high 0 duration 400"},
    {"BuggyMode", "sine magnitude 2000 period 40 duration 300", "rumble low 20000 high 10000 duration 300"},
    {"HoverMode", "triangle magnitude 1500 period 200 duration 500", "rumble low 10000 high 0 duration 500"},
    {"HeliMode", "sawtooth magnitude 2500 period 60 duration 500", "rumble low 15000 high 15000 duration 500"},
    {"SkimmerMode", "sine magnitude 1800 period 120 duration 400", "rumble low 12000 high 0 duration 400"},
    {"Damage", "constant magnitude 8000 duration 150 direction 0 -1", "rumble low 50000 high 50000 duration 150"},
    {"DirectionalDamage", "constant magnitude 9000 duration 200 direction 0 -1",
     "rumble low 60000 high 30000 duration 200"},
    {"ProximityDamage", "sine magnitude 4000 period 30 duration 250", "rumble low 30000 high 30000 duration 250"},
    {"ExplosionDamage", "constant magnitude 10000 duration 300 envelope 10000 0 0 300",
     "rumble low 65535 high 65535 duration 300"},
    {"SelectNext", "constant magnitude 3000 duration 40", "rumble low 0 high 20000 duration 40"},
    {"BeamUp", "ramp start -5000 end 5000 duration 1000", "rumble low 20000 high 40000 duration 1000"},
    {"RoadNoise", "sine magnitude 1000 period 25 duration 0", "rumble low 8000 high 0 duration 0"},
    {"DeathExplosion", "constant magnitude 10000 duration 800 envelope 10000 0 0 800",
     "rumble low 65535 high 65535 duration 800"},
    {"FireBullets", "sine magnitude 5000 period 50 duration 100", "rumble low 0 high 30000 duration 100"},
    {"FireBulletsOverheating", "sawtooth magnitude 7000 period 40 duration 150",
     "rumble low 20000 high 40000 duration 150"},
    {"ReleaseBullets", "constant magnitude 2000 duration 60", "rumble low 0 high 10000 duration 60"},
    {"FirePlasma", "triangle magnitude 6000 period 70 duration 200", "rumble low 30000 high 20000 duration 200"},
    {"FireLaser", "sine magnitude 3000 period 20 duration 0", "rumble low 0 high 25000 duration 0"},
    {"ReleaseLaser", "constant magnitude 2000 duration 80", "rumble low 0 high 10000 duration 80"},
    {"FireFlames", "sawtooth magnitude 4000 period 30 duration 0", "rumble low 25000 high 10000 duration 0"},
    {"FireRocket", "constant magnitude 7000 duration 250 direction 0 1", "rumble low 40000 high 20000 duration 250"},
    {"FireDetonator", "ramp start 8000 end 0 duration 300", "rumble low 50000 high 0 duration 300"},
    {"FireGrenade", "constant magnitude 6000 duration 150 direction 0 1", "rumble low 30000 high 0 duration 150"},
    {"GuiPop", "constant magnitude 2500 duration 30", "rumble low 0 high 30000 duration 60"},
};

}  // namespace

// The effects come out in the order of the rows. Wheel and ForceFeedback give the same text, since
// only Vibro selects the other column.
std::string EffectProjectText(EffectProjectKind kind) {
  std::ostringstream o;
  o << "zoltaric-effects 1\n";
  for (const ForceEffect& e : kEffects) {
    const char* primitive = kind == EffectProjectKind::Vibro ? e.rumble : e.force;
    // An empty primitive drops the whole effect instead of leaving an empty block. The two springs
    // have no rumble, so Vibro gets 24 of the 26 rows.
    if (!primitive[0]) continue;
    o << "effect " << e.name << "\n  " << primitive << "\nend\n";
  }
  return o.str();
}

// Existing files of these names are replaced. The folder must already exist, and files written
// before a failure stay on disk.
void WriteEffectProjects(const std::filesystem::path& folder) {
  const std::pair<const char*, EffectProjectKind> files[] = {{"ZoltWheel.ifr", EffectProjectKind::Wheel},
                                                             {"ZoltFF.ifr", EffectProjectKind::ForceFeedback},
                                                             {"ZoltVibro.ifr", EffectProjectKind::Vibro}};
  for (const auto& [name, kind] : files) {
    // Binary mode keeps each line end a single newline byte on Windows too.
    std::ofstream out(folder / name, std::ios::binary);
    out << EffectProjectText(kind);
    // A failed open is caught here as well: the stream is then in a failed state and the output
    // above does nothing.
    if (!out) throw std::runtime_error(std::string("cannot write ") + name);
  }
}
