/*
 * Writes four small text files, each with lines marked # that explain it, then one message per
 * line, and stops with an exception at the first that fails.
 */
#include "SampleSessionTexts.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace databuilder {

namespace {

// Binary mode keeps a newline one byte on Windows too. An existing file is replaced, but the
// folder must exist already, as the stream creates none.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open also leaves the stream in a failed state, so this one test catches it.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void WriteSessionTexts(const std::filesystem::path& folder) {
  // "@1" stands for the player who died, "@2" for the one who did it.
  WriteText(folder / "kill.txt",
            "# One line is picked at random when a player wrecks another.\n"
            "# @1 is the wreck's driver, @2 the player who did it.\n"
            "@2 wrecked @1\n"
            "@1 ran into @2's fire\n"
            "@2 sent @1 back to the start\n"
            "@1 met @2 the hard way\n");
  WriteText(folder / "Die.txt",
            "# A player wrecked by no one's hand: @1.\n"
            "@1 was wrecked\n"
            "@1 came apart\n"
            "@1 found the ground too hard\n");
  WriteText(folder / "selfkill.txt",
            "# A player wrecked by its own fire: @1.\n"
            "@1 wrecked itself\n"
            "@1 stood too near its own blast\n");
  // Order matters here: a line put above the welcome would take its place as the one never sent as
  // a taunt.
  WriteText(folder / "Host.txt",
            "# The host's lines. The first is never a taunt; the others are sent\n"
            "# every three seconds once a player has won, @1 and @2 the winner.\n"
            "The host welcomes you\n"
            "@1 wins the day\n"
            "All hail @1\n"
            "@1 leaves the field\n");
}

}  // namespace databuilder
