// The radar map of a running level: its own link list of the objects it
// shows and a countdown word that the level's tick runs down. The map's
// drawing comes with the radar itself; this holds what the level start, its
// tick and its end use.
#pragma once

#include <cstdint>

class RadarMap {
 public:
  RadarMap(int32_t kind, int32_t radarOption) : kind(kind), radarOption(radarOption) {}

  // Decreases the countdown by amount, stopping at 0.
  void RunDown(uint32_t amount) { countdown = countdown > amount ? countdown - amount : 0; }
  // Empties the link list before the map goes.
  void ClearLinks() { links = 0; }

  int32_t kind;
  int32_t radarOption;
  uint32_t countdown = 0;
  uint32_t links = 0;
};
