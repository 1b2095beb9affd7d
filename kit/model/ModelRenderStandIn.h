// The least of the model renderer's module, which the Creature resource type
// opens through the creatures' module: its descriptor and dependencies.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(ModelRenderModule);
