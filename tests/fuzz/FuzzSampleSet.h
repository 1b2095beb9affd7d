// What the targets that run the game share beyond FuzzSupport: the user's
// folders inside the fuzz folder, and the sample data set written there
// with the game's resource types and the preload and handle-table modules
// open on it. A set-up that fails ends the process: no input could run.
#pragma once

#include <cstdlib>
#include <string>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "SampleSet.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"

// Saved games, settings and logs go to the fuzz folder; the catch frames
// are open.
inline void FuzzUseUserFolders() {
  const std::string home = FuzzFolder().string();
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  if (CatchModule_Open()) std::abort();
}

// The above, then the sample set in the fuzz folder, ready for a World.
inline void FuzzOpenSampleSet() {
  FuzzUseUserFolders();
  if (GameResources_Install()) std::abort();
  databuilder::WriteSampleSet(FuzzFolder());
  if (PreloadModule_Open() || ObjtableModule_Open()) std::abort();
}
