// Where the user's files live: settings, saved data and logs.
#pragma once

#include <filesystem>

namespace platform {

// $XDG_CONFIG_HOME/zoltaric (settings), $XDG_DATA_HOME/zoltaric (saved
// games, screenshots), $XDG_STATE_HOME/zoltaric (logs), with the usual
// fallbacks under $HOME. Read from the environment at each call; the folder
// is not created.
std::filesystem::path ConfigDir();
std::filesystem::path DataDir();
std::filesystem::path StateDir();

// Appends a line to debug.log in the state folder (creating the folder).
void AppendDebugLog(const char* line);

}  // namespace platform
