// Any bytes as a saved game (cut or grown to its 1116 bytes) restored into
// level 22 running with its player: the level's block, the player's block
// and its said-once items are read as a load from the slot list reads
// them, the player spawns from what it remembers, and the level runs ten
// frames. Nothing is read past the state; whatever the items, counters,
// ammunition and carried objects say, the frames run.
//
// The data set is written and its records loaded once; each input begins
// the level again (its objects made anew from the resident records), and
// its objects, particles and one-shot sounds (let go at each drawn frame
// in the game; nothing is drawn here) go after the frames: every input
// meets the level as it starts, not what the inputs before it left (a
// finding then runs again alone), and a run frees what it made, so
// libFuzzer scans for no leak after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSampleSet.h"
#include "game/frontend/SaveManager.h"
#include "game/player/PlayerController.h"
#include "game/sound/SoundEffect.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"

namespace {

struct Level {
  Level() {
    // No 3D device: the GL driver's lasting allocations are not the level's.
    setenv("ZOLTARIC_NO_3D", "1", 1);
    FuzzOpenSampleSet();
    world = new World;
    world->MakeCurrent();
    player = new PlayerController(&world->objects);
    Status s = Catch_Try([this] { world->level.StartLevel(); });
    if (s) std::abort();
    levelNumber = world->level.loadedLevel;
  }
  World* world;
  PlayerController* player;
  SaveManager manager;
  uint32_t levelNumber;  // begun again for each input
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Level level;
  uint8_t* state = level.manager.Buffer();
  std::memset(state, 0, kGameStateSize);
  std::memcpy(state, data, std::min<size_t>(size, kGameStateSize));
  level.world->level.requestedLevel = level.levelNumber;
  if (Catch_Try([] { level.world->level.StartLevel(); })) std::abort();
  Status_Release(Catch_Try([] {
    level.manager.RestoreState();
    level.player->Spawn(true);
    for (int frame = 0; frame < 10; ++frame) level.world->Tick(20000, 20000);
  }));
  level.world->objects.DeleteAll();
  level.world->particles.Clear();
  SoundEffect_DestroyOneShots();
  return 0;
}
