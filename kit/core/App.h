// The application framework's data folder.
#pragma once

// The folder the game's data files are read from.
extern const char* AppDataDirectory;
