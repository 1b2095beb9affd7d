// The item station as the world's debug command reads it: an object holding
// a stock of items. Its trading comes with the world objects.
#pragma once

#include "game/objects/DynamicObject.h"
#include "game/objects/ItemSet.h"

class ItemStation : public DynamicObject {
 public:
  ItemStation* AsItemStation() override { return this; }
  ItemSet stock;
};
