// Where the game's data is: the folder that holds "preload.dat".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct DataFolderSearch {
  std::filesystem::path found;               // empty when no folder holds the data
  std::vector<std::filesystem::path> tried;  // in the order they were tried
  // "preload.dat"s met that are not regular files (a FIFO, a folder): the
  // folders holding them hold no data, and the message names them.
  std::vector<std::filesystem::path> notRegular;
};

// Looked for as a Linux game's data is: the folder `variable` names, when it
// is set (and then only there); else the working directory when it holds
// "preload.dat"; else the data installed beside the executable, the
// installed `../share/zoltaric` or the build tree's `../data` from the
// executable's folder. The name is matched ignoring case, as the file layer
// opens it. Folders are absolute and lexically normal.
DataFolderSearch FindDataFolder(const char* variable, const std::filesystem::path& workingDirectory,
                                const std::filesystem::path& executableFolder);
// The same for this process: ZOLTARIC_DATA, the working directory and the
// folder of /proc/self/exe.
DataFolderSearch FindDataFolder();

// What a user reads when no folder holds the data: every folder tried, any
// "preload.dat" that is not a regular file, and the variable to set.
std::string DataFolderMissingText(const DataFolderSearch& search);

}  // namespace platform
