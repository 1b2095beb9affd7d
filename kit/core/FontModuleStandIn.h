// The least of the bitmap text module that the Font resource type opens:
// its descriptor and dependencies, until the bitmap text itself arrives.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(FontModule);
