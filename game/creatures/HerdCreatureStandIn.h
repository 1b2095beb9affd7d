// The creatures' module, as far as the Creature resource type needs it: its
// templates are drawn, so it brings the model renderer with it.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(HerdCreatureModule);
