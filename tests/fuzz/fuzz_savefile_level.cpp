// Any bytes as a saved game (cut or grown to its 1116 bytes) restored into
// level 22 running with its player: the level's block, the player's block
// and its said-once items are read as a load from the slot list reads
// them, the player spawns from what it remembers, and the level runs ten
// frames. Nothing is read past the state; whatever the items, counters,
// ammunition and carried objects say, the frames run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "game/frontend/SaveManager.h"
#include "game/objects/GameResources.h"
#include "game/objects/Objtable.h"
#include "game/player/PlayerController.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"

namespace {

struct Level {
  Level() {
    const std::string home = FuzzFolder().string();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    // No 3D device: the GL driver's lasting allocations are not the level's.
    setenv("ZOLTARIC_NO_3D", "1", 1);
    if (CatchModule_Open()) std::abort();
    if (GameResources_Install()) std::abort();
    databuilder::WriteSampleSet(FuzzFolder());
    if (PreloadModule_Open() || ObjtableModule_Open()) std::abort();
    world = new World;
    world->MakeCurrent();
    player = new PlayerController(&world->objects);
    Status s = Catch_Try([this] { world->level.StartLevel(); });
    if (s) std::abort();
  }
  World* world;
  PlayerController* player;
  SaveManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Level level;
  uint8_t* state = level.manager.Buffer();
  std::memset(state, 0, kGameStateSize);
  std::memcpy(state, data, std::min<size_t>(size, kGameStateSize));
  Status_Release(Catch_Try([] {
    level.manager.RestoreState();
    level.player->Spawn(true);
    for (int frame = 0; frame < 10; ++frame) level.world->Tick(20000, 20000);
  }));
  return 0;
}
