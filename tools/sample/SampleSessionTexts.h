// The session's text files of the sample set: the lines a death, a kill, a
// self-inflicted end and the host's taunts are told with, read from the
// game folder and, when it has none, from the data folder.
#pragma once

#include <filesystem>

namespace databuilder {

// "kill.txt", "Die.txt", "selfkill.txt" and "Host.txt" into the folder.
void WriteSessionTexts(const std::filesystem::path& folder);

}  // namespace databuilder
