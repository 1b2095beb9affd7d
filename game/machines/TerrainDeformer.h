// The terrain deformer (type 83): captures the ground heights of a
// rectangle, then makes that ground sink to a level below the water line
// and rise back to its captured shape, over and over. Its template gives
// the rectangle's width and depth, the drop below the water level, the
// morph time and the holds at either shape (milliseconds).
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/GameObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kTerrainDeformerType = 83;

class TerrainDeformer final : public OrientedObject {
 public:
  // Places the object and reads its six template words (words 2 to 7 of
  // the template, after the list word).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void Update(uint32_t dt) override;

  // Records the heights of the rectangle's cells; false when there is no
  // map or the heights could not be kept.
  bool Capture();
  // Moves the captured cells the fraction f (0..65536) of the way from
  // their captured height to the flat level; intermediate shapes only near
  // the camera.
  void Apply(int32_t f);

  uint32_t phaseTimer = 0;  // µs
  std::vector<int8_t> heights;
  bool captured = false;
  int32_t phase = 0;
  int16_t width = 0, depth = 0, drop = 0, morph = 0, holdCaptured = 0, holdFlat = 0;
  int32_t cellsX = 0, cellsZ = 0;
};

DECLARE_MODULE(TerrainDeformerModule);
